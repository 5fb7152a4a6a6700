// Upload throughput of the object-storage client beside the curl command, both storing the
// same files in the same s3rver behind the signature-checking TLS front (both sign every
// request with the same key, and the front checks each signature as the service would; both
// trust the same authorities, the system's and the bench's own):
// - a small recording with one PUT each;
// - a large recording as a multipart upload: the client's own path (its parts side by side),
//   against curl driving the same steps: initiate, the parts four at a time in one curl with
//   --parallel, complete. curl gets its parts as files cut beforehand, outside the timing.
// The large recording also goes up with one curl PUT, the figure the multipart path used to be
// held against. The sides run in turn within each round (who goes first alternates), so that a
// busy moment of the machine falls on all of them. The server and the front run in a child
// process, so that their work does not share this process with the client. Every upload is
// checked afterwards: the stored object has the file's size.
//
// upload_bench [--rounds=N] [--small-mb=N] [--large-mb=N] [--log]

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "cloud/ObjectStorageClient.h"
#include "dispatch/MainQueue.h"
#include "net/NetworkSettings.h"
#include "net/TrustBundleFile.h"
#include "support/CertificateAuthority.h"
#include "support/S3Server.h"
#include "support/S3VerifyingFront.h"

namespace {

const testsupport::S3VerifyingFront::Credentials kCredentials = {"QVBENCHKEY", "bench-secret/+=", "", "tj"};
constexpr int64_t kPartSize = cloud::ObjectStorageClient::kDefaultPartSize;

void writeRandomFile(const std::string& path, size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::mt19937 random(seed);
    for (size_t i = 0; i < bytes.size(); i += 4) {
        uint32_t value = random();
        std::memcpy(&bytes[i], &value, std::min<size_t>(4, bytes.size() - i));
    }
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The text of the first <tag>...</tag>.
std::string xmlElement(const std::string& xml, const std::string& tag) {
    auto open = xml.find("<" + tag + ">");
    auto close = xml.find("</" + tag + ">");
    if (open == std::string::npos || close == std::string::npos) return "";
    open += tag.size() + 2;
    return xml.substr(open, close - open);
}

class Bench {
public:
    Bench(std::string origin, int storagePort, std::string caFile, std::string scratch)
        : origin_(std::move(origin)),
          storagePort_(storagePort),
          caFile_(std::move(caFile)),
          scratch_(std::move(scratch)) {}

    // The client's path for a recording: multipart above 20,000,000 bytes, as the app chooses.
    bool ours(const std::string& file, const std::string& name, bool multipart) {
        auto client = cloud::ObjectStorageClient::create("1234567890", "tj");
        client->setHttps(true);
        std::optional<cloud::ObjectStorageResult> result;
        client->setCompletionHandler([&](const auto& r, const auto&) { result = r; });
        const std::string sign = R"({"endpoint":")" + origin_ + R"(","region":"tj","accessKeyId":")" +
                                 kCredentials.accessKeyId + R"(","secretAccessKey":")" + kCredentials.secretAccessKey +
                                 R"("})";
        auto task = cloud::ObjectStorageUploadTask::create(file, sign, "video", name, "", "site42", false);
        task->setMultipart(multipart);
        client->putTask(task);
        dispatch::MainQueue::shared().runUntilSeconds([&] { return result.has_value(); }, 600);
        if (!result || result->code != 0) {
            std::fprintf(stderr, "upload of %s failed: %s\n", name.c_str(),
                         result ? result->description.c_str() : "no result");
            return false;
        }
        return true;
    }

    bool curlPut(const std::string& file, const std::string& name) {
        auto arguments = curlBase();
        for (const char* a : {"-o", "/dev/null", "-H", "Content-Type: video/mp4", "-T"}) arguments.push_back(a);
        arguments.push_back(file);
        arguments.push_back(objectUrl(name));
        return check(bench::run(arguments), "curl PUT of " + name);
    }

    // Initiate, the parts (cut beforehand) four at a time, complete.
    bool curlMultipart(const std::vector<std::string>& parts, const std::string& name) {
        const std::string reply = scratch_ + "-reply.xml";
        auto start = curlBase();
        for (const char* a : {"--data-binary", "", "-H", "Content-Type: video/mp4", "-o"}) start.push_back(a);
        start.push_back(reply);
        start.push_back(objectUrl(name) + "?uploads=");
        if (!check(bench::run(start), "curl initiate of " + name)) return false;
        const std::string uploadId = xmlElement(readFile(reply), "UploadId");
        if (uploadId.empty()) return check(1, "curl initiate of " + name + " (no upload id)");

        auto send = curlBase();
        for (const char* a : {"--parallel", "--parallel-max", "4", "-w", "%{url_effective} %header{etag}\\n"})
            send.push_back(a);
        for (size_t i = 0; i < parts.size(); ++i) {
            for (const char* a : {"-o", "/dev/null", "-T"}) send.push_back(a);
            send.push_back(parts[i]);
            send.push_back(objectUrl(name) + "?partNumber=" + std::to_string(i + 1) + "&uploadId=" + uploadId);
        }
        const std::string listing = scratch_ + "-parts.txt";
        if (!check(bench::run(send, listing), "curl parts of " + name)) return false;
        // The completion names every part's ETag, in part-number order.
        std::vector<std::string> etags(parts.size());
        std::istringstream lines(readFile(listing));
        for (std::string line; std::getline(lines, line);) {
            auto number = line.find("partNumber=");
            auto space = line.find(' ');
            if (number == std::string::npos || space == std::string::npos) continue;
            size_t part = std::strtoul(line.c_str() + number + 11, nullptr, 10);
            if (part >= 1 && part <= parts.size()) etags[part - 1] = line.substr(space + 1);
        }
        std::string manifest = "<CompleteMultipartUpload>";
        for (size_t i = 0; i < etags.size(); ++i) {
            if (etags[i].empty()) return check(1, "curl parts of " + name + " (an ETag is missing)");
            manifest +=
                "<Part><PartNumber>" + std::to_string(i + 1) + "</PartNumber><ETag>" + etags[i] + "</ETag></Part>";
        }
        manifest += "</CompleteMultipartUpload>";
        const std::string manifestFile = scratch_ + "-manifest.xml";
        std::ofstream(manifestFile, std::ios::binary) << manifest;

        auto complete = curlBase();
        for (const char* a : {"-H", "Content-Type: application/xml", "-o"}) complete.push_back(a);
        complete.push_back(reply);
        complete.push_back("--data-binary");
        complete.push_back("@" + manifestFile);
        complete.push_back(objectUrl(name) + "?uploadId=" + uploadId);
        if (!check(bench::run(complete), "curl completion of " + name)) return false;
        if (readFile(reply).find("<Error>") != std::string::npos)
            return check(1, "curl completion of " + name + ": " + readFile(reply));
        return true;
    }

    // Whether the server holds the object with the file's size.
    bool storedWhole(const std::string& name, int64_t size) const {
        httplib::Client direct("127.0.0.1", storagePort_);
        direct.set_url_encode(false);
        auto reply = direct.Head(("/video/site42/" + name).c_str());
        if (!reply || reply->status != 200) return false;
        return reply->get_header_value("Content-Length") == std::to_string(size);
    }

private:
    std::vector<std::string> curlBase() const {
        return {"curl",
                "-sS",
                "--no-progress-meter",
                "--fail",
                "--cacert",
                caFile_,
                "--aws-sigv4",
                "aws:amz:tj:s3",
                "--user",
                kCredentials.accessKeyId + ":" + kCredentials.secretAccessKey,
                "-H",
                "x-amz-content-sha256: UNSIGNED-PAYLOAD"};
    }

    std::string objectUrl(const std::string& name) const { return origin_ + "/video/site42/" + name; }

    static bool check(int status, const std::string& what) {
        if (status != 0) std::fprintf(stderr, "%s failed (%d)\n", what.c_str(), status);
        return status == 0;
    }

    std::string origin_;
    int storagePort_;
    std::string caFile_;
    std::string scratch_;
};

struct Side {
    const char* name;
    std::vector<double> ms;
    std::vector<double> vsCurl;  // the curl run's time over this side's, per round: the throughput ratio
};

void printSide(const Side& side, double megabytes) {
    auto ms = bench::spread(side.ms), ratio = bench::spread(side.vsCurl);
    auto mbps = [&](double t) { return megabytes * 1.048576 / (t / 1000); };
    std::printf("  %-44s %7.0f (%5.0f-%5.0f) %7.1f %7.2fx (%.2f-%.2f)\n", side.name, ms.median, ms.low, ms.high,
                mbps(ms.median), ratio.median, ratio.low, ratio.high);
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    int smallMb = 16, largeMb = 64, rounds = 7;
    bool log = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--log") == 0) log = true;
        if (std::strncmp(argv[i], "--small-mb=", 11) == 0) smallMb = std::max(1, std::atoi(argv[i] + 11));
        if (std::strncmp(argv[i], "--large-mb=", 11) == 0) largeMb = std::max(1, std::atoi(argv[i] + 11));
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) rounds = std::max(5, std::atoi(argv[i] + 9));
    }
    // The app sends a recording of more than 20,000,000 bytes in parts, and a smaller one whole.
    const bool smallIsSingle = int64_t(smallMb) << 20 <= 20'000'000;
    const bool largeIsMultipart = int64_t(largeMb) << 20 > 20'000'000;
    if (!smallIsSingle || !largeIsMultipart) {
        std::fprintf(stderr, "the small recording must be at most 20,000,000 bytes, the large one more\n");
        return 2;
    }

    testsupport::CertificateAuthority authority("QVSite Bench CA");
    auto identity = authority.issue({"localhost"}, {"127.0.0.1"});
    bench::ForkedServers servers(2, [&](const bench::ForkedServers::Ready& ready) {
        testsupport::S3Server s3;
        testsupport::S3VerifyingFront front(s3.port(), kCredentials, identity);
        ready({front.port(), s3.port()});
    });
    if (servers.ports().empty()) return 1;
    const int frontPort = servers.ports()[0], storagePort = servers.ports()[1];

    dispatch::MainQueue::shared().adoptCurrentThread();
    net::NetworkSettings::shared().addTrustedCaFile(authority.certificateFile());
    cloud::ObjectStorageClient::setLogging(log);
    bench::Scratch scratch;
    const std::string small = scratch.file("small.mp4"), large = scratch.file("large.mp4");
    const int64_t smallSize = int64_t(smallMb) << 20, largeSize = int64_t(largeMb) << 20;
    writeRandomFile(small, size_t(smallSize), 1);
    writeRandomFile(large, size_t(largeSize), 2);
    std::vector<std::string> parts;
    {
        const std::string bytes = readFile(large);
        for (int64_t offset = 0; offset < largeSize; offset += kPartSize) {
            parts.push_back(scratch.file("part-" + std::to_string(parts.size() + 1)));
            std::ofstream(parts.back(), std::ios::binary)
                .write(bytes.data() + offset, std::streamsize(std::min(kPartSize, largeSize - offset)));
        }
    }

    // curl trusts what the client trusts: the system's authorities and the bench's own.
    Bench bench("https://127.0.0.1:" + std::to_string(frontPort), storagePort, net::TrustBundleFile::current(),
                scratch.file("curl"));
    int failures = 0;
    auto timed = [&](auto job, const std::string& name, int64_t size) {
        double start = bench::nowMs();
        bool done = job();
        double ms = bench::nowMs() - start;
        if (!done || !bench.storedWhole(name, size)) {
            std::fprintf(stderr, "%s: not stored whole\n", name.c_str());
            ++failures;
        }
        return ms;
    };

    // One of each first, so that the server and the page cache are warm.
    bench.ours(small, "warm-ours.mp4", false);
    bench.curlPut(small, "warm-curl.mp4");

    Side oursSingle{"ObjectStorageClient, one PUT", {}, {}}, curlSingle{"curl, one PUT", {}, {}};
    Side oursParts{"ObjectStorageClient, multipart (its real path)", {}, {}},
        curlParts{"curl, the same multipart steps, 4 parts at once", {}, {}};
    Side curlWhole{"curl, one PUT of the whole file", {}, {}};
    std::vector<double> partsVsWhole;
    for (int round = 0; round < rounds; ++round) {
        const std::string tag = std::to_string(round);
        const bool oursFirst = round % 2 == 0;
        double a = 0, b = 0, c = 0, d = 0, e = 0;
        auto runOurs = [&] {
            a = timed([&] { return bench.ours(small, "ours-small-" + tag, false); }, "ours-small-" + tag, smallSize);
            c = timed([&] { return bench.ours(large, "ours-large-" + tag, true); }, "ours-large-" + tag, largeSize);
        };
        auto runCurl = [&] {
            b = timed([&] { return bench.curlPut(small, "curl-small-" + tag); }, "curl-small-" + tag, smallSize);
            d = timed([&] { return bench.curlMultipart(parts, "curl-large-" + tag); }, "curl-large-" + tag, largeSize);
            e = timed([&] { return bench.curlPut(large, "curl-whole-" + tag); }, "curl-whole-" + tag, largeSize);
        };
        if (oursFirst) {
            runOurs();
            runCurl();
        } else {
            runCurl();
            runOurs();
        }
        oursSingle.ms.push_back(a);
        oursSingle.vsCurl.push_back(b / a);
        curlSingle.ms.push_back(b);
        curlSingle.vsCurl.push_back(1);
        oursParts.ms.push_back(c);
        oursParts.vsCurl.push_back(d / c);
        curlParts.ms.push_back(d);
        curlParts.vsCurl.push_back(1);
        curlWhole.ms.push_back(e);
        curlWhole.vsCurl.push_back(d / e);
        partsVsWhole.push_back(e / c);
    }

    std::printf(
        "\nuploads through the signature-checking TLS front to s3rver on loopback, %d rounds:\n"
        "medians, ranges in brackets; \"x curl\" is the throughput against curl doing the same work\n",
        rounds);
    std::printf("\nsmall recording, %d MiB, one PUT\n", smallMb);
    std::printf("  %-44s %21s %7s %s\n", "uploader", "ms", "MB/s", "x curl");
    printSide(curlSingle, smallMb);
    printSide(oursSingle, smallMb);
    std::printf("\nlarge recording, %d MiB, multipart in %lld MiB parts\n", largeMb,
                static_cast<long long>(kPartSize >> 20));
    std::printf("  %-44s %21s %7s %s\n", "uploader", "ms", "MB/s", "x curl");
    printSide(curlParts, largeMb);
    printSide(oursParts, largeMb);
    std::printf("  %-44s %7.0f (%5.0f-%5.0f)  (curl's multipart against it: %.2fx)\n", curlWhole.name,
                bench::spread(curlWhole.ms).median, bench::spread(curlWhole.ms).low, bench::spread(curlWhole.ms).high,
                bench::median(curlWhole.vsCurl));
    auto whole = bench::spread(partsVsWhole);
    std::printf("\nsingle-PUT ratio, the client's one PUT against curl's (small recording): %.2fx (%.2f-%.2f)\n",
                bench::median(oursSingle.vsCurl), bench::spread(oursSingle.vsCurl).low,
                bench::spread(oursSingle.vsCurl).high);
    std::printf("the client's multipart against curl's one PUT of the large recording: %.2fx (%.2f-%.2f)\n",
                whole.median, whole.low, whole.high);
    const bool met = bench::median(oursSingle.vsCurl) >= 0.9 && bench::median(oursParts.vsCurl) >= 0.9;
    std::printf("goal, >= 0.9x curl's throughput with one PUT and with multipart: %s\n", met ? "met" : "NOT met");
    if (failures) std::printf("%d uploads were not stored whole: the figures do not count\n", failures);
    return failures ? 1 : 0;
}
