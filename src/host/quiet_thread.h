#pragma once

#include <signal.h>

#include <thread>
#include <utility>

namespace pc {

// Starts a thread with every signal blocked, so that the process's
// handlers keep running on the thread they ran on before.
template <typename Body>
std::thread startQuietThread(Body&& body) {
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    std::thread thread(std::forward<Body>(body));
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return thread;
}

}  // namespace pc
