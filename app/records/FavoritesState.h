#pragma once
// The favourites' states live with the other collection states.
#include "app/records/CollectionStates.h"
