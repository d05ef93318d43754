// The application library's entry, called once by the engine.

#include "app/ProgramComposition.h"

extern "C" __attribute__((visibility("default"))) int brevlin_app_main(brevlin::engine::AppHost *host) {
    return brevlin::composeProgram(host);
}
