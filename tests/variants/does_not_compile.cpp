// A variant with a slip in it: the counter array is never declared.
#include "face_report.hpp"

int main() {
  ++tallies[0][0];
  return 0;
}
