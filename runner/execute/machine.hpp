#pragma once

#include "model/machine.hpp"
#include "openmp/places.hpp"

// Facts about the machine this process runs on.

// The machine this process runs on.
Machine describeMachine();

// This machine's CPUs as OMP_PLACES sees them, from sched_getaffinity and
// /sys/devices/system/cpu.
PlaceTopology machineTopology();
