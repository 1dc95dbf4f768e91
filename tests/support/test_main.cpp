// The tests' main: every test starts from the same process state, whatever
// order the tests run in and whatever an earlier one left behind, and a fake
// whose scripted event was never reached fails the test that scripted it.
#include <gtest/gtest.h>

#include "support/fake_io.h"

namespace {

struct clean_process_state final : ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { tamrel::testing::reset_process_state(); }
    void OnTestEnd(const ::testing::TestInfo&) override { tamrel::testing::reset_process_state(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    tamrel::testing::on_unmet_script = [](const std::string& what) { ADD_FAILURE() << what; };
    ::testing::UnitTest::GetInstance()->listeners().Append(new clean_process_state);
    return RUN_ALL_TESTS();
}
