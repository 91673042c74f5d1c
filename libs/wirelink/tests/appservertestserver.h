#pragma once

// The scripted application server moved to wirelink/testing; this name stays
// for the tests that still include it here.
#include "wirelink/testing/appservertestserver.h"
