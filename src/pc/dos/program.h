#pragma once

#include <cstdint>
#include <string>

namespace pc {

class Machine;

// Where a loaded program lives in machine memory.
struct ProgramContext {
    Machine& machine;
    uint16_t psp = 0;          // program segment prefix
    uint16_t environment = 0;  // environment block segment (also at PSP:2Ch)
    uint16_t codeSegment = 0;  // paragraphs where the program binds its handlers
    uint16_t dataSegment = 0;  // the program's data in machine memory
    uint16_t dataParagraphs = 0;
};

// A DOS program whose code is C++. DOS gives it a PSP, an environment and a
// data segment in machine memory; everything else of a loaded copy lives in
// the C++ object, so two copies of one program are two objects.
class Program {
  public:
    virtual ~Program() = default;
    // Runs the program. Returning ends it with exit code 0, as a program
    // that returns to DOS through its PSP does; INT 21h 4Ch, 00h and 31h
    // end it from anywhere.
    virtual void run(const ProgramContext& context) = 0;
};

struct ExecOptions {
    // Size of the data segment in paragraphs (16 bytes each), zeroed.
    uint16_t dataParagraphs = 0x1000;
    // Paragraphs reserved in front of the data for the program's handlers.
    uint16_t codeParagraphs = 0x10;
};

struct ExecResult {
    uint8_t exitCode = 0;
    bool stayedResident = false;
    // The program's PSP while it ran (a resident copy keeps it); 0 when it
    // could not be loaded.
    uint16_t psp = 0;
    // The DOS error when the program could not be loaded (8: not enough
    // memory); 0 when it ran.
    uint16_t loadError = 0;
};

// Thrown by DOS to unwind a program that ends (INT 21h 4Ch or 00h).
struct ProgramTerminated {
    uint8_t exitCode;
};

// Thrown by DOS to unwind a program that keeps itself resident (INT 21h 31h).
struct ProgramStaysResident {
    uint8_t exitCode;
    uint16_t paragraphs;
};

}  // namespace pc
