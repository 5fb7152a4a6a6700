// Upload throughput of the object-storage client beside the curl command, both storing the
// same file in the same s3rver on loopback (plain HTTP, so that neither side pays for TLS;
// s3rver's own built-in key signs both):
// a single PUT each, and the client's multipart upload in its 8 MiB parts.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "cloud/ObjectStorageClient.h"
#include "dispatch/MainQueue.h"
#include "support/S3Server.h"

namespace {

template <typename Job>
double medianMs(int runs, Job job) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        double start = bench::nowMs();
        if (!job(i)) return -1;
        times.push_back(bench::nowMs() - start);
    }
    return bench::median(times);
}

}  // namespace

int main(int argc, char** argv) {
    int megabytes = 64;
    int runs = 5;
    bool log = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--log") == 0) log = true;
        if (std::strncmp(argv[i], "--mb=", 5) == 0) megabytes = std::max(1, std::atoi(argv[i] + 5));
        if (std::strncmp(argv[i], "--runs=", 7) == 0) runs = std::max(1, std::atoi(argv[i] + 7));
    }
    dispatch::MainQueue::shared().adoptCurrentThread();
    bench::Scratch scratch;
    const std::string file = scratch.file("recording.mp4");
    {
        std::string bytes(size_t(megabytes) << 20, '\0');
        std::mt19937 random(1);
        for (size_t i = 0; i < bytes.size(); i += 4) {
            uint32_t value = random();
            std::memcpy(&bytes[i], &value, std::min<size_t>(4, bytes.size() - i));
        }
        std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    testsupport::S3Server s3;
    const std::string sign =
        R"({"endpoint":")" + s3.origin() + R"(","region":"tj","accessKeyId":"S3RVER","secretAccessKey":"S3RVER"})";

    auto ours = [&](bool multipart) {
        return [&, multipart](int run) {
            auto client = cloud::ObjectStorageClient::create("1234567890", "tj");
            std::optional<cloud::ObjectStorageResult> result;
            client->setCompletionHandler([&](const auto& r, const auto&) { result = r; });
            auto task = cloud::ObjectStorageUploadTask::create(
                file, sign, "video", "ours-" + std::to_string(multipart) + "-" + std::to_string(run) + ".mp4", "",
                "site42", false);
            task->setMultipart(multipart);
            client->putTask(task);
            dispatch::MainQueue::shared().runUntilSeconds([&] { return result.has_value(); }, 600);
            if (!result || result->code != 0) {
                std::fprintf(stderr, "upload failed: %s\n", result ? result->description.c_str() : "no result");
                return false;
            }
            return true;
        };
    };
    auto curl = [&](int run) {
        const std::string target = s3.origin() + "/video/site42/curl-" + std::to_string(run) + ".mp4";
        return bench::run({"curl", "-sS", "--fail", "-o", "/dev/null", "-T", file, "-H",
                           "x-amz-content-sha256: UNSIGNED-PAYLOAD", "--aws-sigv4", "aws:amz:tj:s3", "--user",
                           "S3RVER:S3RVER", target}) == 0;
    };

    // One of each first, so that the server and the page cache are warm.
    // The client's own lines show where the time goes (each part, the completion).
    cloud::ObjectStorageClient::setLogging(log);
    ours(false)(-1);
    curl(-1);
    const double single = medianMs(runs, ours(false));
    const double multipart = medianMs(runs, ours(true));
    const double command = medianMs(runs, curl);
    if (single < 0 || multipart < 0 || command < 0) return 1;

    auto mbps = [&](double ms) { return double(megabytes) * 1.048576 / (ms / 1000); };
    std::printf("\nupload of %d MiB to s3rver on loopback, median of %d runs\n", megabytes, runs);
    std::printf("%-32s %10s %10s %10s\n", "uploader", "ms", "MB/s", "vs curl");
    std::printf("%-32s %10.0f %10.1f %9.2fx\n", "curl -T --aws-sigv4 (one PUT)", command, mbps(command), 1.0);
    std::printf("%-32s %10.0f %10.1f %9.2fx\n", "ObjectStorageClient, one PUT", single, mbps(single), command / single);
    std::printf("%-32s %10.0f %10.1f %9.2fx\n", "ObjectStorageClient, multipart", multipart, mbps(multipart),
                command / multipart);
    std::printf("goal: >= 0.9x curl (%s)\n", command / single >= 0.9 ? "met" : "missed");
    return 0;
}
