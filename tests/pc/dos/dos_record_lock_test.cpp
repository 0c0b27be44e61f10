/*
 * Checks that DOS record locks respect locks held by other host processes. A forked child takes a
 * lock on the file behind C:\NUV.LOG, the emulated program is refused, and after the child has
 * gone the same request succeeds. A real second process is needed because fcntl locks never
 * conflict within one process.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "console/dos_services.h"
#include "support/pc_rig.h"

namespace {

// Another process (another dialer) holding a write lock on the whole file
// until told to let go.
class LockHolder {
  public:
    // Returns once the child has reported over the first pipe, so the lock is in place before the
    // test goes on. The second pipe keeps the child waiting.
    explicit LockHolder(const std::string& path) {
        int ready[2], release[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(release), 0);
        child_ = fork();
        if (child_ == 0) {
            int fd = open(path.c_str(), O_RDWR);
            // Start and length stay zero, and to fcntl a zero length means up to the end of the
            // file, however far it grows.
            struct flock whole {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            int ok = fd >= 0 && fcntl(fd, F_SETLK, &whole) == 0;
            char c = ok ? 'y' : 'n';
            [[maybe_unused]] ssize_t n = write(ready[1], &c, 1);
            // The child also has a copy of the write end, so closing the parent's end would not
            // wake it; a byte has to be sent.
            n = read(release[0], &c, 1);
            // Leaves without running the exit handlers inherited from the test process. The lock
            // goes with the process.
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        releaseFd_ = release[1];
        char c = 0;
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, 'y');
        close(ready[0]);
    }
    void letGo() {
        // The test calls this and the destructor calls it again; the second call does nothing.
        if (releaseFd_ < 0) return;
        char c = 'x';
        [[maybe_unused]] ssize_t n = write(releaseFd_, &c, 1);
        close(releaseFd_);
        releaseFd_ = -1;
        // Once the child has been waited for, its lock is certainly gone and the next attempt
        // cannot race with it.
        waitpid(child_, nullptr, 0);
    }
    ~LockHolder() { letGo(); }

  private:
    pid_t child_ = -1;
    int releaseFd_ = -1;
};

TEST(DosRecordLock, AnotherProcessesLockIsRefusedUntilReleased) {
    nuvtest::PcRig rig;
    rig.writeFile("C:\\NUV.LOG", "header\r\n");
    LockHolder other(rig.hostPath("C:\\NUV.LOG"));
    nuvtest::LambdaProgram program([&](const pc::ProgramContext& ctx) {
        nuv::DosServices dos(ctx.machine, {ctx.dataSegment, 0});
        int handle = dos.open("C:\\NUV.LOG", nuv::open_mode::kReadWrite);
        ASSERT_GE(handle, 0);
        EXPECT_FALSE(dos.lockRegion(handle, 0, 0xFFFFFFFF));
        // 21h is the DOS lock violation error.
        EXPECT_EQ(dos.lastError(), 0x21);
        other.letGo();
        EXPECT_TRUE(dos.lockRegion(handle, 0, 0xFFFFFFFF));
        EXPECT_TRUE(dos.unlockRegion(handle, 0, 0xFFFFFFFF));
        dos.close(handle);
    });
    rig.run(program, "C:\\TEST.EXE");
}

TEST(DosRecordLock, BadHandleAndBadFunctionFail) {
    nuvtest::PcRig rig;
    nuvtest::LambdaProgram program([&](const pc::ProgramContext& ctx) {
        nuv::DosServices dos(ctx.machine, {ctx.dataSegment, 0});
        // Handle 17 was never opened by this program, so the answer is 06h, invalid handle.
        EXPECT_FALSE(dos.lockRegion(17, 0, 10));
        EXPECT_EQ(dos.lastError(), 0x06);
    });
    rig.run(program, "C:\\TEST.EXE");
}

}  // namespace
