/*
 * Hands out the website data store from one shared slot, or the engine's default while the slot is
 * empty.
 */
#include "QVSite/Site/SiteDataStore.h"

namespace QVSite {

namespace {

std::shared_ptr<web::WebsiteDataStore>& storeOverride() {
    static std::shared_ptr<web::WebsiteDataStore> store;
    return store;
}

}  // namespace

std::shared_ptr<web::WebsiteDataStore> SiteDataStore::current() {
    if (storeOverride()) return storeOverride();
    return web::WebsiteDataStore::defaultDataStore();
}

SiteDataStore::Override::Override(std::shared_ptr<web::WebsiteDataStore> store)
    : previous_(std::move(storeOverride())) {
    storeOverride() = std::move(store);
}

// Nested overrides must end in reverse order of creation, or the last to go puts an ended one's
// store back.
SiteDataStore::Override::~Override() { storeOverride() = std::move(previous_); }

}  // namespace QVSite
