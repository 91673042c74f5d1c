#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// A stand-in program for tests that start one (an opener, a browser window):
// a shell script that appends its arguments, one a line, to the file of its
// own path with ".args" behind it.
inline void InstallRecordingProgram(std::string const& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.args\"\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// The lines the stand-in at `path` wrote, once it has written `count` (or
// after about five seconds): it runs on its own, beside the test.
inline std::vector<std::string> RecordedArguments(std::string const& path, size_t count)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 500; ++i) {
        lines.clear();
        std::ifstream in(path + ".args");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        if (lines.size() >= count)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
}
