#include "tests/support/SmallPdf.h"

#include <cstdio>

namespace testsupport {

std::string PdfOfObjects(const std::vector<std::string>& objects)
{
    std::string pdf = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the byte position of its number; the first
        // is 9, the length of the header line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        const std::string number = std::to_string(offset);
        // A table entry is exactly 20 bytes, with the offset padded to ten digits: 9 becomes
        // 0000000009. An offset of more than ten digits would make the subtraction wrap.
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

std::string SmallPdf(const std::vector<SmallPdfPage>& pages)
{
    std::vector<std::string> objects;  // object i + 1
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i)
        kids += std::to_string(3 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        std::string spaces;
        for (std::size_t s = 0; s < pages[i].spotInks.size(); ++s)
            spaces += "/S" + std::to_string(s) + " [/Separation /" + pages[i].spotInks[s] +
                      " /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.3 1 0] /N 1 >>] ";
        char mediaBox[64];
        std::snprintf(mediaBox, sizeof mediaBox, "[0 0 %g %g]", pages[i].width, pages[i].height);
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(mediaBox) + " " +
                          pages[i].pageEntries + " /Resources << /ColorSpace << " + spaces + pages[i].colourSpaces +
                          ">> /Font << /F1 " + pages[i].font + " >> " + pages[i].resources + " >> /Contents " +
                          std::to_string(4 + 2 * i) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(pages[i].content.size()) + " >>\nstream\n" + pages[i].content +
                          "\nendstream");
    }
    return PdfOfObjects(objects);
}

}  // namespace testsupport
