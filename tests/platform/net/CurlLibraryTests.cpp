#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/HttpEngine.h"
#include "net/TrustStore.h"
#include "support/FreshDeathTests.h"

using namespace net;

namespace {

// The libraries each loaded object names as needed at load time.
std::vector<std::string> librariesNeededAtLoad() {
    std::vector<std::string> needed;
    // The callback is a plain C function pointer, so the lambda captures nothing and gets the
    // vector through the context argument.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* context) {
            auto& names = *static_cast<std::vector<std::string>*>(context);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
                const auto* dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
                const char* strings = nullptr;
                // DT_NEEDED entries hold only offsets into the string table, and may come before
                // DT_STRTAB, so the table is found in a pass of its own.
                for (const ElfW(Dyn)* entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
                    if (entry->d_tag != DT_STRTAB) continue;
                    // The loader has made it an address, except in objects it maps read-only.
                    ElfW(Addr) address = entry->d_un.d_ptr;
                    // A value below the load base is still an offset: with base 0x7f0000000000,
                    // 0x400 becomes 0x7f0000000400, while 0x7f0000000400 is used as it is.
                    strings =
                        reinterpret_cast<const char*>(address < info->dlpi_addr ? address + info->dlpi_addr : address);
                }
                if (!strings) continue;
                for (const ElfW(Dyn)* entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
                    if (entry->d_tag == DT_NEEDED) names.emplace_back(strings + entry->d_un.d_val);
                }
            }
            // Zero lets the walk go on to the next object; another value would end it.
            return 0;
        },
        &needed);
    return needed;
}

constexpr char kStandInVariable[] = "QV_TEST_CURL_STAND_IN";

// Makes a transfer and reads the system's authorities, then reports what each saw.
[[noreturn]] void useTheEngine() {
    std::promise<TransferResult> ended;
    TransferRequest request;
    request.url = "http://127.0.0.1:9/";
    HttpEngine::shared().start(request, [&ended](TransferResult result) { ended.set_value(std::move(result)); });
    // Waiting here also keeps the promise alive until the handler, which holds a reference to it,
    // has set the result.
    TransferResult result = ended.get_future().get();
    std::cerr << "transfer: " << (result.error ? result.error->description : "no error") << "\n";
    std::cerr << "authorities: " << TrustStore::systemCertificates().size() << "\n";
    // Leaves without running static destructors or exit handlers, so tearing down the shared
    // engine cannot change the exit code.
    std::_Exit(0);
}

}  // namespace

TEST(CurlLibraryTest, NothingInTheProgramNeedsLibcurlToStart) {
    const std::vector<std::string> needed = librariesNeededAtLoad();
    ASSERT_FALSE(needed.empty()) << "no loaded object names a library: the walk found nothing";
    // rfind from position 0 is a prefix test: "libcurl.so.4" gives 0 and fails, while a name that
    // merely contains libcurl further on passes.
    for (const std::string& name : needed) EXPECT_NE(name.rfind("libcurl", 0), 0u) << name;
}

TEST(CurlLibraryTest, WithoutLibcurlEveryTransferFailsWithTheReason) {
    // The child's loader reads the library path set here.
    testsupport::FreshDeathTests fresh;
    const std::string path = fresh.shared(kStandInVariable, [] {
        std::string folder = (std::filesystem::temp_directory_path() / "qvsite-curl-XXXXXX").string();
        // mkdtemp writes the final name over the X's in the string itself, so folder is the real
        // path afterwards.
        if (!::mkdtemp(folder.data())) throw std::runtime_error("cannot create a folder for the stand-in");
        // Found first by libcurl's name, and no library at all.
        std::ofstream(folder + "/libcurl.so.4") << "not a library\n";
        return folder;
    });
    const char* previous = std::getenv("LD_LIBRARY_PATH");
    // Copied because setenv may invalidate the pointer from getenv. The pointer is later compared
    // with null only, to tell an unset variable from an empty one.
    const std::string saved = previous ? previous : "";
    ::setenv("LD_LIBRARY_PATH", path.c_str(), 1);
    EXPECT_EXIT(useTheEngine(), testing::ExitedWithCode(0),
                "transfer: [^\n]*cannot open libcurl.so.4: [^\n]*libcurl.so.4[^\n]*\nauthorities: 0\n");
    if (previous) {
        ::setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
    } else {
        ::unsetenv("LD_LIBRARY_PATH");
    }
    // With an error code the removal reports failure without throwing, so a leftover folder does
    // not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}
