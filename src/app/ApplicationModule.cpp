// The application library's entry point, which the `quibra` front calls once
// it knows that this process is to become the running instance.

#include "app/Application.h"

extern "C" __attribute__((visibility("default"))) int quibra_application_main(int argc, char **argv) {
    return Application(argc, argv).run();
}
