#include "support/LocalThreadPool.h"

#include "support/LibraryLoadGate.h"

LocalThreadPool::~LocalThreadPool() {
    LibraryLoadGate::shared().makeNow(this);
}
