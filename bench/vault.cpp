// Opening the vault should cost one key derivation and nothing else measurable: compare seal
// and open at the production round count with bare PBKDF2-HMAC-SHA512 on the same inputs.
// The vault is measured as the application runs it, after the application's own process set-up
// (its allocator wipes every freed block); the bare PBKDF2 is OpenSSL's, in a plain process
// forked before that set-up. The derivation's floor is its 2 * rounds SHA-512 compressions, run
// bare through the same library's compression function in that plain process.
#include "Platform/Crypto.h"
#include "Services/VaultCrypto.h"

#if defined(TARNWELL_BENCH_WITH_APP)
#include "App/TarnwellApp.h"
#endif

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace tarnwell;

namespace {

const std::string password = "correct horse battery staple";
const std::string secret = R"({"derivationPath":"m\/44'\/60'\/0'\/0\/0","mnemonic":"abandon abandon abandon abandon )"
                           R"(abandon abandon abandon abandon abandon abandon abandon about"})";

const VaultCrypto::VaultFile& sealedOnce()
{
    static const VaultCrypto::VaultFile file =
        VaultCrypto::seal(asBytes(secret), password, VaultCrypto::defaultIterations);
    return file;
}

// The calling thread's processor time: on a shared machine the wall clock also counts the
// waits for a processor, which differ between the two processes compared.
double secondsOf(const auto& action)
{
    const auto now = [] {
        timespec time{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
    };
    const double start = now();
    action();
    return now() - start;
}

// Each PBKDF2-HMAC-SHA512 round is two SHA-512 compressions; these are the vault's rounds'
// compressions and nothing else, each on the state the one before left.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void floorCompressions()
{
    SHA512_CTX state;
    SHA512_Init(&state);
    const unsigned char block[SHA512_CBLOCK] = {};
    for (std::uint64_t i = 0; i < 2ull * VaultCrypto::defaultIterations; ++i) SHA512_Transform(&state, block);
    benchmark::DoNotOptimize(state.h);
}
#pragma GCC diagnostic pop

// PBKDF2 on the vault's parameters in a child forked before the process set-up: the wallet's own
// derivation, OpenSSL's or their floor, once per request, answered with the seconds it took.
class BarePbkdf2 {
public:
    enum Kind : char { Own = 1, OpenSsl = 2, Floor = 3 };

    BarePbkdf2()
    {
        int requests[2], answers[2];
        if (::pipe(requests) != 0 || ::pipe(answers) != 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(requests[1]);
            ::close(answers[0]);
            const Bytes salt(VaultCrypto::saltLength, 0x5a);
            unsigned char key[VaultCrypto::keyLength];
            for (char kind; ::read(requests[0], &kind, 1) == 1;) {
                const double seconds = secondsOf([&] {
                    if (kind == Own)
                        benchmark::DoNotOptimize(crypto::pbkdf2HmacSha512(
                            asBytes(password), salt, VaultCrypto::defaultIterations, VaultCrypto::keyLength));
                    else if (kind == Floor)
                        floorCompressions();
                    else
                        PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), salt.data(), int(salt.size()),
                                          int(VaultCrypto::defaultIterations), EVP_sha512(), int(sizeof key), key);
                });
                if (::write(answers[1], &seconds, sizeof seconds) != sizeof seconds) break;
            }
            ::_exit(0);
        }
        ::close(requests[0]);
        ::close(answers[1]);
        requests_ = requests[1];
        answers_ = answers[0];
    }
    ~BarePbkdf2()
    {
        if (child_ <= 0) return;
        ::close(requests_);
        ::close(answers_);
        ::waitpid(child_, nullptr, 0);
    }

    // Seconds of one derivation, or a negative figure when the child is gone.
    double derive(Kind kind) const
    {
        double seconds = -1;
        if (child_ <= 0 || ::write(requests_, &kind, 1) != 1
            || ::read(answers_, &seconds, sizeof seconds) != sizeof seconds)
            return -1;
        return seconds;
    }

private:
    pid_t child_ = -1;
    int requests_ = -1;
    int answers_ = -1;
};

const BarePbkdf2* bare = nullptr;

} // namespace

static void BM_VaultSeal(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(VaultCrypto::seal(asBytes(secret), password, VaultCrypto::defaultIterations));
}
BENCHMARK(BM_VaultSeal)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_VaultOpen(benchmark::State& state)
{
    const auto& file = sealedOnce();
    for (auto _ : state) benchmark::DoNotOptimize(VaultCrypto::open(file, password));
}
BENCHMARK(BM_VaultOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_Pbkdf2SameParameters(benchmark::State& state)
{
    const Bytes salt(VaultCrypto::saltLength, 0x5a);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            crypto::pbkdf2HmacSha512(asBytes(password), salt, VaultCrypto::defaultIterations, VaultCrypto::keyLength));
}
BENCHMARK(BM_Pbkdf2SameParameters)->Unit(benchmark::kMillisecond)->Iterations(3);

// All measured in the same iterations, interleaved, so drift in the machine's speed hits each.
// "open/plain" is what counts: open, after the application's set-up, over one derivation in a
// plain process (1.00 = the set-up costs an unlock nothing); "open/pbkdf2" over the derivation in
// this process (1.00 = open costs one derivation and nothing else); "open/openssl" over
// OpenSSL's PBKDF2 in the plain process. "plain/floor" and "openssl/floor" are the two
// derivations in the plain process over their rounds' bare compressions, each timed just before
// it, the median of the iterations' ratios (1.00 = nothing but the hash's work).
static void BM_OpenOverPbkdf2(benchmark::State& state)
{
    const auto& file = sealedOnce();
    const Bytes salt(VaultCrypto::saltLength, 0x5a);
    double openSeconds = 0, hereSeconds = 0, plainSeconds = 0, opensslSeconds = 0;
    std::vector<double> plainOverFloor, opensslOverFloor;
    for (auto _ : state) {
        openSeconds += secondsOf([&] { benchmark::DoNotOptimize(VaultCrypto::open(file, password)); });
        hereSeconds += secondsOf([&] {
            benchmark::DoNotOptimize(crypto::pbkdf2HmacSha512(asBytes(password), salt, VaultCrypto::defaultIterations,
                                                              VaultCrypto::keyLength));
        });
        const double plainFloor = bare->derive(BarePbkdf2::Floor);
        const double plain = bare->derive(BarePbkdf2::Own);
        const double opensslFloor = bare->derive(BarePbkdf2::Floor);
        const double openssl = bare->derive(BarePbkdf2::OpenSsl);
        if (plain < 0 || openssl < 0 || plainFloor <= 0 || opensslFloor <= 0) {
            state.SkipWithError("the plain process is gone");
            return;
        }
        plainSeconds += plain;
        opensslSeconds += openssl;
        plainOverFloor.push_back(plain / plainFloor);
        opensslOverFloor.push_back(openssl / opensslFloor);
    }
    const auto median = [](std::vector<double> ratios) {
        std::sort(ratios.begin(), ratios.end());
        const std::size_t half = ratios.size() / 2;
        return ratios.size() % 2 ? ratios[half] : (ratios[half - 1] + ratios[half]) / 2;
    };
    state.counters["open/plain"] = openSeconds / plainSeconds;
    state.counters["open/pbkdf2"] = openSeconds / hereSeconds;
    state.counters["open/openssl"] = openSeconds / opensslSeconds;
    state.counters["plain/floor"] = median(plainOverFloor);
    state.counters["openssl/floor"] = median(opensslOverFloor);
}
BENCHMARK(BM_OpenOverPbkdf2)->Unit(benchmark::kMillisecond)->Iterations(8);

int main(int argc, char** argv)
{
    // Forked while the process is still plain, before anything else runs.
    const BarePbkdf2 reference;
    bare = &reference;
#if defined(TARNWELL_BENCH_WITH_APP)
    TarnwellApp::protectProcess();
#else
    std::fputs("bench_vault: built without the interface; the application's process set-up is not measured.\n", stderr);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
