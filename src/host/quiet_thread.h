#pragma once

#include <pthread.h>
#include <signal.h>

#include <thread>
#include <utility>

namespace pc {

// Starts a thread with every signal blocked, so that the process's
// handlers keep running on the thread they ran on before. A name (at most
// 15 characters) tells the thread apart in top, perf and /proc.
template <typename Body>
std::thread startQuietThread(Body&& body, const char* name = nullptr) {
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    std::thread thread(std::forward<Body>(body));
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (name) pthread_setname_np(thread.native_handle(), name);
    return thread;
}

}  // namespace pc
