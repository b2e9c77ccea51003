/*
 * Holds the single signal hub, built on the first call.
 */
#include "core/AppEvents.h"

AppEvents &AppEvents::shared() {
    static AppEvents instance;
    return instance;
}
