#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Programs the system starts and watches. A process is named by the number
// xExecuteFile hands out; only such processes can be ended.

// Starts `file` with `parameters`, a command line split into arguments by
// SplitCommandLine; no shell is involved. '\\' in `file` separates folders,
// and "X.exe" runs "X" when only that exists. A name without a folder is
// searched in PATH. 0 on success with `process` set, -1 on failure.
int32_t xExecuteFile(char const* file, char const* parameters, uint32_t& process);
// The same with the arguments already apart: each one reaches the program as
// it is, whatever quotes or blanks it holds.
int32_t xExecuteFile(char const* file, std::vector<std::string> const& arguments, uint32_t& process);
// Texts are UTF-8 here, so this is xExecuteFile.
int32_t xExecuteFileW(char const* file, char const* parameters, uint32_t& process);

// Ends a process started by xExecuteFile at once.
void xKillProcess(uint32_t process);
// alive = 1 while the process runs, else 0; 1 when that could be told.
int32_t xIsProcessAlive(uint32_t process, int& alive);

uint32_t xGetProcessId();
uint32_t xGetThreadID();
unsigned int xGetCurrentThreadId();
// Sets a = true, b = false, c = 0 and returns true.
bool TryCreateNewProcess(bool& a, bool& b, int& c);
// Ends the process at once with exit code 0.
[[noreturn]] void xExitProcessHard();

// Process priority as a level from 0 to 100 standing for a class: up to 25
// idle, from 90 real time, from 65 high, otherwise normal. Raising it needs
// privileges; a refusal is logged and gives 0, leaving the class as it was.
int32_t xSetPriority(int32_t level);
// Idle 25, normal 50, high 65, real time 90.
int32_t xGetPriority(int32_t& level);
int32_t xIncPriority(int32_t delta);
int32_t xDecPriority(int32_t delta);
