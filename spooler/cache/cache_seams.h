// The attribute cache's test seam (common/test_seam.h): the spooler's tests see every
// record object that reaches the cache, and take it in the cache's place or pass it on.
#pragma once

#include "cache/attribute_cache.h"
#include "common/test_seam.h"

struct CacheSeams {
    TestSeam<::CGSPutObject> CGSPutObject;
};
inline CacheSeams g_cacheSeams;
