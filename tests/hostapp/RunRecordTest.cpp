// What a run's record makes of the files the host saved: a file from a plate
// carries its page and ink; a document saved from no plate of the run
// carries none, and counts as no page's plate.

#include <gtest/gtest.h>

#include "hostapp/RunRecord.h"

namespace {

TEST(RunRecord, ADocumentSavedFromNoPlateIsNoPagesPlate)
{
    hostapp::RunRecord record;
    record.AddPlate({0, "Cyan", "/work/images/Doc_0001_Cyan.eps", 12.5, false});
    record.AddSaved({"/work/images/Doc_0001_Cyan.eps", "/out/Doc_0001_Cyan.pdf"});
    record.AddSaved({"/home/user/Doc.pdf", "/out/Doc.pdf"});
    const std::vector<hostapp::OutputFile> files = record.Files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(files[0].plate);
    EXPECT_FALSE(files[1].plate);

    EXPECT_EQ(hostapp::RunSummary(files, "/out", std::chrono::seconds(2)),
              "Wrote 2 files for 1 page and 1 plate into /out in 2.0 s.\n");  // no blank plate of a page 0
    const std::string report = hostapp::RunReport("/home/user/Doc.pdf", "/out", true, std::chrono::seconds(2), files);
    EXPECT_NE(
        report.find(
            R"({"file": "Doc_0001_Cyan.pdf", "page": 1, "plate": "Cyan", "coverage": 12.5, "blank": false, "kind": "raster"})"),
        std::string::npos)
        << report;
    EXPECT_NE(
        report.find(
            R"({"file": "Doc.pdf", "page": null, "plate": null, "coverage": null, "blank": null, "kind": "document"})"),
        std::string::npos)
        << report;
}

}  // namespace
