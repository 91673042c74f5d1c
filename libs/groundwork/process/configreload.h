#pragma once

// True once for each press of F1: while the key stays down over many frames
// only the first call answers true. False without a keyboard.
bool ShouldReloadConfig();
