// Work shared out over threads (POSIX threads).
#include <pthread.h>

#include <vector>

#include "host/host.h"

namespace {

struct Task {
    void (*work)(int index, void* context);
    void* context;
    int index;
};

void* run_task(void* p) {
    const Task* t = static_cast<const Task*>(p);
    t->work(t->index, t->context);
    return nullptr;
}

}  // namespace

void host_parallel(int count, void (*work)(int index, void* context), void* context) {
    constexpr int most = 64;
    if (count > most) count = most;
    Task tasks[most];
    pthread_t threads[most];
    bool started[most] = {};
    for (int i = 1; i < count; ++i) {
        tasks[i] = Task{work, context, i};
        started[i] = pthread_create(&threads[i], nullptr, run_task, &tasks[i]) == 0;
    }
    work(0, context);
    for (int i = 1; i < count; ++i) {
        if (started[i])
            pthread_join(threads[i], nullptr);
        else
            work(i, context);  // no thread to be had: the caller does its share
    }
}
