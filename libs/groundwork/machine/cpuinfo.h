#pragma once

// Processor features, detected once while the library initialises.
class CCPUInfo {
public:
    // 1 when the processor has the CPUID instruction, else 0.
    static int HasCPUID();
    static int HasMMX() { return ms_bHaveMMX; }
    static int HasSSE() { return ms_bHaveSSE; }

    static int ms_bHaveMMX;
    static int ms_bHaveSSE;
};
