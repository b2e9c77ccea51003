#include "support/LocalThreadPool.h"

#include "support/LibraryLoadGate.h"

LocalThreadPool::~LocalThreadPool() {
    LibraryLoadGate::shared().makeNow(this);
}

void LocalThreadPool::finish() {
    LibraryLoadGate::shared().makeNow(this);
    waitForDone();
}
