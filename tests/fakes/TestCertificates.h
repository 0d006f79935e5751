#pragma once

#include <string>

namespace tarnwell::testing {

// A certificate authority made afresh for one run, and a server certificate it signed for
// 127.0.0.1 and localhost. Nothing outside the test trusts it. PEM texts.
struct TestCertificates {
    std::string authorityPem;
    std::string serverCertificatePem;
    std::string serverKeyPem;
};

TestCertificates makeTestCertificates();

} // namespace tarnwell::testing
