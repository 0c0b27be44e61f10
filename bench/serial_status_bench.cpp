// The modem set-up through a serial line whose status lines cost what a
// USB adapter's do (a round trip to the device each time they are asked
// for), with no modem answering DSR: the driver reads the modem status
// register a thousand times before each byte.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "console/dos_services.h"
#include "console/modem_port.h"
#include "host/posix_file_system.h"
#include "pc/bios/bios.h"
#include "pc/com_port.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "pc/speaker.h"
#include "virtual/captured_output.h"
#include "virtual/recording_serial_line.h"
#include "virtual/virtual_clock.h"
#include "virtual/virtual_event_loop.h"

namespace {

// Each status query spins for the time a USB round trip takes.
class SlowStatusLine : public pc::RecordingSerialLine {
  public:
    using RecordingSerialLine::RecordingSerialLine;
    pc::ModemLines modemStatus() override {
        auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
        while (std::chrono::steady_clock::now() < until) {
        }
        return RecordingSerialLine::modemStatus();
    }
};

void BM_ModemSetUpOverASlowStatusLine(benchmark::State& state) {
    pc::VirtualClock clock;
    pc::VirtualEventLoop events{clock};
    pc::SilentSpeaker speaker;
    pc::CapturedOutput output;
    pc::Machine machine{{clock, events, speaker, output}, {}};
    pc::Bios bios{machine};
    pc::PosixFileSystem files;
    pc::Dos dos{machine, files};
    nuv::DosServices services{machine, pc::FarPtr{0x6000, 0}};
    SlowStatusLine line{clock};
    pc::ComPort com1{machine, 1, line};
    nuv::ModemPort modem{services, pc::FarPtr{0x5000, 0x10}};
    const std::string text = "ATZ\rATE0S0=0S11=65Q1\r";
    int64_t queries = 0;
    for (auto _ : state) {
        int16_t op = nuv::modem_op::kOpen, data = 0, port = 1, speed = 2400, parity = 0;
        modem(op, data, port, speed, parity);
        int64_t before = line.modemStatusReads();
        for (char c : text) {
            op = nuv::modem_op::kSend;
            data = static_cast<uint8_t>(c);
            modem(op, data, port, speed, parity);
            pc::Nanos until = machine.now() + 10 * pc::kMillisecond;
            while (machine.now() < until) machine.waitForEvent(pc::WaitReason::Time, until);
        }
        queries += line.modemStatusReads() - before;
        op = nuv::modem_op::kClose;
        modem(op, data, port, speed, parity);
    }
    state.counters["status_queries_per_setup"] =
        benchmark::Counter(static_cast<double>(queries) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ModemSetUpOverASlowStatusLine)->Unit(benchmark::kMillisecond);

}  // namespace
