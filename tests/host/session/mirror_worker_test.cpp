/*
 * Feeds a worker many small pieces and compares what its callback took with the same bytes
 * gathered or written directly, reading the results only once catchUp() has returned or the worker
 * has been destroyed.
 */
#include "host/session/mirror_worker.h"

#include <gtest/gtest.h>

#include <string>

#include "host/session/emulated_screen.h"

namespace {

TEST(MirrorWorker, TheJobTakesEverythingInOrderBeforeCatchUpReturns) {
    std::string taken;
    size_t largest = 0;
    {
        pc::MirrorWorker worker(
            [&](std::string_view bytes) {
                taken.append(bytes);
                largest = std::max(largest, bytes.size());
            },
            256);
        std::string expected;
        for (int i = 0; i < 5000; ++i) {
            // The longest piece is "4999;", five bytes, which is the slack the check on the
            // largest batch allows over the limit of 256.
            std::string piece = std::to_string(i) + ";";
            expected += piece;
            worker.feed(piece);
        }
        worker.catchUp();
        EXPECT_EQ(taken, expected);
        // What waits stays within the limit (and one piece more).
        EXPECT_LE(largest, 256u + 5u);
        // No catchUp() follows, so it is the worker's destruction at the end of this block that
        // has to deliver these bytes.
        worker.feed("end");
    }
    // Stopping finishes what was fed.
    EXPECT_EQ(taken.substr(taken.size() - 3), "end");
}

TEST(MirrorWorker, AScreenFedOnTheWorkerIsTheScreenFedDirectly) {
    pc::EmulatedScreen direct(5, 20);
    pc::EmulatedScreen mirrored(5, 20);
    pc::MirrorWorker worker([&](std::string_view bytes) { mirrored.write(bytes); });
    for (int i = 0; i < 200; ++i) {
        std::string line = "\x1b[3" + std::to_string(i % 8) + "mline " + std::to_string(i) + "\r\n";
        direct.write(line);
        worker.feed(line);
    }
    worker.catchUp();
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 20; ++c) EXPECT_EQ(mirrored.cell(r, c), direct.cell(r, c));
    }
    EXPECT_EQ(mirrored.cursorRow(), direct.cursorRow());
    EXPECT_EQ(mirrored.cursorColumn(), direct.cursorColumn());
}

}  // namespace
