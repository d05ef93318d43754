#include "app/collections/records/CollectionRecords.h"
