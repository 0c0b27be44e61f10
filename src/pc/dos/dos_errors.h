#pragma once

#include <cstdint>

namespace pc::dos_error {

// Error codes INT 21h returns in AX with the carry flag set.
constexpr uint16_t kInvalidFunction = 0x01;
constexpr uint16_t kFileNotFound = 0x02;
constexpr uint16_t kPathNotFound = 0x03;
constexpr uint16_t kTooManyOpenFiles = 0x04;
constexpr uint16_t kAccessDenied = 0x05;
constexpr uint16_t kInvalidHandle = 0x06;
constexpr uint16_t kInsufficientMemory = 0x08;
constexpr uint16_t kInvalidAccessCode = 0x0C;
constexpr uint16_t kInvalidDrive = 0x0F;
constexpr uint16_t kNoMoreFiles = 0x12;
constexpr uint16_t kWriteProtected = 0x13;
constexpr uint16_t kNotReady = 0x15;
constexpr uint16_t kWriteFault = 0x1D;
constexpr uint16_t kReadFault = 0x1E;
constexpr uint16_t kGeneralFailure = 0x1F;
constexpr uint16_t kLockViolation = 0x21;
constexpr uint16_t kFileExists = 0x50;
constexpr uint16_t kFailOnCriticalError = 0x53;

// INT 24h: AH bits, DI codes and the handler's answers in AL.
constexpr uint8_t kCriticalWriting = 0x01;
constexpr uint8_t kCriticalAreaDirectory = 0x04;
constexpr uint8_t kCriticalAreaData = 0x06;
constexpr uint8_t kCriticalFailAllowed = 0x08;
constexpr uint8_t kCriticalRetryAllowed = 0x10;
constexpr uint8_t kCriticalIgnoreAllowed = 0x20;

constexpr uint8_t kCriticalWriteProtect = 0x00;
constexpr uint8_t kCriticalNotReady = 0x02;
constexpr uint8_t kCriticalWriteFault = 0x0A;
constexpr uint8_t kCriticalReadFault = 0x0B;
constexpr uint8_t kCriticalGeneralFailure = 0x0C;

constexpr uint8_t kAnswerIgnore = 0;
constexpr uint8_t kAnswerRetry = 1;
constexpr uint8_t kAnswerAbort = 2;
constexpr uint8_t kAnswerFail = 3;

// The DOS error for a host errno.
uint16_t fromErrno(int error);
// What 59h reports beside the code.
uint8_t classOf(uint16_t error);
uint8_t actionOf(uint16_t error);
uint8_t locusOf(uint16_t error);

}  // namespace pc::dos_error
