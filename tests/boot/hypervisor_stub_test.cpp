// The hypervisor stub, register by register. real_loaders_test.cpp has it in true HYP mode.

#include <gmock/gmock.h>

#include "tests/support/built_image.h"
#include "tests/support/emulated_core.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr uint32_t image_address = 0x80000000;
const std::string id_pfr1 = "c0,c1,1", icc_hsre = "4:c12,c9,5";

class HypervisorStub : public testing::Test {
 protected:
  HypervisorStub() {
    core.load(image_address, image.file);
    core.coprocessor["4:c1,c1,1"] = 0x000f0006;
    core.coprocessor["c0,c0,5"] = 0x80000102;
    core.coprocessor[sctlr] = 0x00d801d8;
  }

  /// Also checks that only r4 and r5 change.
  std::vector<std::string> install() {
    for (int number = 0; number <= emulated_core::sp; ++number) core.set(number, 100 + number);
    core.trace.clear();
    core.call(image_address + image["install_hypervisor_stub"]);
    for (const int number : {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13}) {
      EXPECT_EQ(core.get(number), 100U + number);
    }
    return core.trace;
  }

  const built_image image{bytes{1}};
  emulated_core core;
};

TEST_F(HypervisorStub, InstallsOnlyInHypMode) {
  EXPECT_THAT(install(), IsEmpty());

  core.in_hyp_mode = true;
  EXPECT_THAT(install(),
              ElementsAre(hvbar + "=" + hex(image_address + image["hypervisor_stub_vectors"]),
                          "4:c1,c1,0=0", "4:c1,c1,2=0", "4:c1,c1,3=0", "4:c1,c0,0=0", "4:c1,c1,1=6",
                          "c1,c0,0=c00078", "4:c0,c0,0=410fc090", "4:c0,c0,5=80000102"));
  EXPECT_TRUE(core.in_hyp_mode);
}

TEST_F(HypervisorStub, TurnsTheVirtualGicOffOnlyWhenItsRegistersOpen) {
  const auto gic_operations = [&] {
    core.coprocessor[icc_hsre] = 6;
    const std::vector<std::string> all = install();
    return std::vector(all.begin() + 9, all.end());
  };
  core.in_hyp_mode = true;
  core.coprocessor[id_pfr1] = 0x10000000;
  EXPECT_THAT(gic_operations(), ElementsAre(icc_hsre + "=f", "isb", "4:c12,c11,0=0"));
  core.read_as_zero[icc_hsre] = 1;
  EXPECT_THAT(gic_operations(), ElementsAre(icc_hsre + "=f", "isb"));
}

TEST_F(HypervisorStub, AnswersItsCalls) {
  constexpr uint32_t caller = 0x90000000;
  constexpr uint32_t hvc = 0xe1400070;
  const uint32_t vectors = image_address + image["hypervisor_stub_vectors"];
  core.load(caller, words({hvc, emulated_core::stop_instruction}));
  core.coprocessor[hvbar] = vectors;

  core.set(0, 2);
  core.run(caller);
  EXPECT_EQ(core.get(0), 0x0badca11U);
  EXPECT_EQ(core.get(emulated_core::pc), caller + 4);
  EXPECT_THAT(core.trace, IsEmpty());

  EXPECT_EQ(core.call(image_address + image["hvc_set_vector_base"], {0x12345660}), 0U);
  EXPECT_EQ(core.coprocessor[hvbar], 0x12345660U);
  EXPECT_FALSE(core.in_hyp_mode);

  core.coprocessor[hvbar] = vectors;
  core.set(0, caller + 4);
  core.run(image_address + image["hvc_restart_in_hyp"]);
  EXPECT_EQ(core.get(emulated_core::pc), caller + 4);
  EXPECT_TRUE(core.in_hyp_mode);
}

}  // namespace
