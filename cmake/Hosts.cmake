# Host names of the platform, by role. Every value is a cache option so that a
# build for a real site sets them once on the command line.
set(QV_API_HOST "api.quovanta.example" CACHE STRING "The platform's API host")
set(QV_TEST_API_HOST "api-test.quovanta.example" CACHE STRING "The platform's test API host")
set(QV_WEB_HOST "www.quovanta.example" CACHE STRING "The platform's main web host")
set(QV_TEST_WEB_HOST "www-test.quovanta.example" CACHE STRING "The platform's test web host")
set(QV_MOBILE_ROOT "https://m.quovanta.example" CACHE STRING "The mobile-site root (scheme and host)")
set(QV_PASSPORT_HOST "passport.quovanta.example" CACHE STRING "The passport host")
set(QV_PUSH_HOST "push.quovanta.example" CACHE STRING "The push service host")
set(QV_TEST_PUSH_HOST "push-test.quovanta.example" CACHE STRING "The test push service host")
set(QV_STATS_HOST "stats.quovanta.example" CACHE STRING "The statistics host")
set(QV_MESSAGING_HOST "im.quovanta.example" CACHE STRING
    "The messaging (XMPP) service's domain; its rooms live on conference.<domain>")

# The messaging client's application id and client key (48 lowercase letters and
# digits each). They are never kept in the sources: a build for a real site passes
# them on the command line; without them the app runs without the messaging client.
set(QV_MESSAGING_APP_ID "" CACHE STRING "The messaging client's application id")
set(QV_MESSAGING_CLIENT_KEY "" CACHE STRING "The messaging client's client key")

# The object-storage account the replay recordings are stored under (ten digits).
set(QV_STORAGE_ACCOUNT_ID "1234567890" CACHE STRING "The object-storage account id of the replay uploads")
