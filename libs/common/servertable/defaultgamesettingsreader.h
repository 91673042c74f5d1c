#pragma once

class CKCBL;

// Implemented by a game module: takes the game's default values when a
// server table starts. The order of the virtual operations is part of the
// interface game modules are built against.
class DefaultGameSettingsReader {
public:
    virtual ~DefaultGameSettingsReader() = default;
    // The loaded values document, positioned inside the game's own chunk.
    virtual void ReadValues(CKCBL& values) = 0;
    // Always called last; `tableOptions` tells whether the table's record
    // carried options of its own.
    virtual void ValuesRead(bool tableOptions) = 0;
};
