// What a check finds of models that are there but may not be read, whether
// the look-up that finds a model opens it or a second one does: the report
// is the same at every job count.
#include "check/examine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/model_writer.h"
#include "testing/run_tool.h"
#include "testing/temp_dir.h"

namespace depcheck {

namespace {

#ifndef _WIN32
// root.vxm -> sub.vxm (may not be read), Twin.vxm (twin.vxm may not be read,
//             TWIN.vxm may), gone.vxm (missing), Tex.mip, deep.vxm
// deep.vxm -> sub.vxm, deeper.vxm (missing)
// TWIN.vxm -> twin.mip
TEST(ExamineTest, AModelThatMayNotBeReadIsReportedAlikeAtEveryJobCount) {
  TempDir dir;
  // Names are reported in lower case, so 'Tex.mip' counts as an exact match for tex.mip, while
  // 'Twin.vxm' is looked for as twin.vxm and has to settle for TWIN.vxm.
  dir.write(
      "root.vxm",
      ModelWriter().strings({"sub.vxm", "Twin.vxm", "gone.vxm", "Tex.mip", "deep.vxm"}).bytes());
  // never.mip is not created and appears in no expected report: if a locked model were read after
  // all, its name would show up as a ninth file.
  dir.write("sub.vxm", ModelWriter().strings({"never.mip"}).bytes());
  dir.write("twin.vxm", ModelWriter().strings({"never.mip"}).bytes());
  // twin.mip is named by this model alone, so its line in the report proves that TWIN.vxm was read
  // in place of its locked twin.
  dir.write("TWIN.vxm", ModelWriter().strings({"twin.mip"}).bytes());
  // sub.vxm is named here a second time but reported once, under root.vxm at depth 1. That makes
  // eight files: the root, its five names, twin.mip and deeper.vxm.
  dir.write("deep.vxm", ModelWriter().strings({"sub.vxm", "deeper.vxm"}).bytes());
  dir.write("tex.mip", "texture");
  dir.write("twin.mip", "texture");
  // Comes before the locking below, so that opening up the folder cannot undo it.
  openToEveryone(dir.path());
  for (const char* locked : {"sub.vxm", "twin.vxm"}) {
    // Clears the owner's bits too. The folder still lists the file, so a look-up finds the name
    // and only opening it fails. Permission bits do not stop root, hence the run as an ordinary
    // user below.
    std::filesystem::permissions(dir.file(locked), std::filesystem::perms::none);
  }
  // The JSON report says why a file is missing, and where a name was found.
  const struct {
    const char* format;
    // Compared byte for byte, so the raw strings start right after the parenthesis and keep their
    // last newline.
    const char* report;
  } cases[] = {
      {"text", R"(File 'root.vxm' exists
File 'sub.vxm' DOES NOT EXIST!
File 'twin.vxm' exists
File 'gone.vxm' DOES NOT EXIST!
File 'tex.mip' exists
File 'deep.vxm' exists
File 'twin.mip' exists
File 'deeper.vxm' DOES NOT EXIST!
)"},
      {"json", R"({
  "depcheckReport": 2,
  "checks": [
    {
      "input": "root.vxm",
      "files": [
        {
          "name": "root.vxm",
          "path": "root.vxm",
          "exists": true,
          "namedBy": null,
          "namedByPath": null,
          "depth": 0
        },
        {
          "name": "sub.vxm",
          "path": "sub.vxm",
          "exists": false,
          "namedBy": "root.vxm",
          "namedByPath": "root.vxm",
          "depth": 1,
          "reason": "permission denied"
        },
        {
          "name": "twin.vxm",
          "path": "TWIN.vxm",
          "exists": true,
          "namedBy": "root.vxm",
          "namedByPath": "root.vxm",
          "depth": 1,
          "foundAs": "TWIN.vxm"
        },
        {
          "name": "gone.vxm",
          "path": "gone.vxm",
          "exists": false,
          "namedBy": "root.vxm",
          "namedByPath": "root.vxm",
          "depth": 1,
          "reason": "not found"
        },
        {
          "name": "tex.mip",
          "path": "tex.mip",
          "exists": true,
          "namedBy": "root.vxm",
          "namedByPath": "root.vxm",
          "depth": 1
        },
        {
          "name": "deep.vxm",
          "path": "deep.vxm",
          "exists": true,
          "namedBy": "root.vxm",
          "namedByPath": "root.vxm",
          "depth": 1
        },
        {
          "name": "twin.mip",
          "path": "twin.mip",
          "exists": true,
          "namedBy": "twin.vxm",
          "namedByPath": "TWIN.vxm",
          "depth": 2
        },
        {
          "name": "deeper.vxm",
          "path": "deeper.vxm",
          "exists": false,
          "namedBy": "deep.vxm",
          "namedByPath": "deep.vxm",
          "depth": 2,
          "reason": "not found",
          "hints": [
            {
              "path": "deep.vxm",
              "tier": 3,
              "kind": "similar name"
            }
          ]
        }
      ],
      "missing": 3
    }
  ],
  "summary": {
    "models": 1,
    "files": 8,
    "missing": 3,
    "damaged": 0
  }
}
)"},
  };
  for (const auto& form : cases) {
    for (const char* jobs : {"1", "2", "8"}) {
      // Names the failing one of the six runs, as they share the same expectations.
      SCOPED_TRACE(std::string(form.format) + " -j " + jobs);
      const ToolRun result = runDepcheckAsOrdinaryUserIn(
          dir.path(), {"-v", "-j", jobs, "--format", form.format, "-o", "-", "root.vxm"});
      // Missing files are findings of the check, not a failure of the tool.
      EXPECT_EQ(result.status, 0);
      // The order counts as well: names of depth 1 come before those of depth 2, so twin.mip
      // follows deep.vxm however many threads share the work.
      EXPECT_EQ(result.out, form.report);
      // The same for both formats, as the report itself goes to standard output. Only TWIN.vxm
      // counts as found in another case.
      EXPECT_EQ(result.err, R"(depcheck: note: 'sub.vxm' is missing: permission denied
depcheck: hint: 'deeper.vxm' is missing: looked for as 'deeper.vxm' (names resolve from the folder of root.vxm); similar name: 'deep.vxm'
depcheck: note: 1 name found only in another case; -vv lists it
depcheck: root.vxm: 3 of 8 files missing (report on standard output)
)");
    }
  }
}
#endif

}  // namespace

}  // namespace depcheck
