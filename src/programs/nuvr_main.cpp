#include <memory>

#include "dialer/dialing.h"
#include "host/serial_exit.h"
#include "programs/common/nuvr_program.h"
#include "programs/common/resident_session.h"

int main(int argc, char** argv) {
    // A call still up when the session is ended from outside is hung up
    // with what the dialer sends when it leaves.
    pc::serial_exit::setLeaveBytes(nuv::HangUpAndReset(),
                                   nuv::kCharacterPauseMicroseconds * pc::kMillisecond / 1000,
                                   nuv::kModemLineEnd);
    // The copy that boots the session is the first one made.
    nuv::NuvrProgram* first = nullptr;
    auto makeProgram = [&first](std::function<void(bool)> popUp) -> std::unique_ptr<pc::Program> {
        auto program = std::make_unique<nuv::NuvrProgram>();
        if (!first) first = program.get();
        program->setPopUpObserver(std::move(popUp));
        program->dialStateChanged = [](int16_t port, bool dialled) {
            pc::serial_exit::setDialled(port == 2 ? 1 : 0, dialled);
        };
        return program;
    };
    return nuv::RunResident(makeProgram, "NUVR.EXE", argc, argv,
                            [&first] { return first ? first->modemPort() : 0; });
}
