// The pages of a run, as `--page-range` names them, in the syntax of qpdf's
// page ranges: groups separated by commas, each a page or a span of pages,
// and ":odd" or ":even" at the end.
//
//   7        page 7            z, r1   the last page      r3   the third from the end
//   2-5      pages 2 to 5      5-2     the same, counted down
//   9-       page 9 to the last page   -3   the first page to page 3
//   1-9,x4-5 an exclusion: pages 1 to 9 but 4 and 5 (it takes pages from the
//            group before it)
//   1-z:odd  every other page of the list, from its first (":even" from its second)
//
// The text is read whole first, for its syntax alone; the page numbers are
// checked once the document's number of pages is known.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace hostapp {

class PageRange {
public:
    // The range, or why the text is not one, in qpdf's words with a `*`
    // where the reading stopped: "error at * in page range 1,*,2: unexpected separator".
    static std::variant<PageRange, std::string> Parse(const std::string& text);

    // The chosen page numbers (from 1) of a document of `pageCount` pages,
    // each once and in ascending order, or why it cannot give them: a number
    // past the last page, or no page at all. The groups are worked as spans
    // of pages, never page by page: the time and memory it takes grow with
    // the text and the number of pages, not with their product.
    std::variant<std::vector<int>, std::string> Pages(int pageCount) const;

    const std::string& text() const { return text_; }

private:
    struct Bound {
        enum class Kind { Number, FromEnd, Open };  // 7; r3 and z; nothing
        Kind kind = Kind::Open;
        int number = 0;
        bool lastPage = false;  // written "z"
    };
    // The bound as the text gives it: "number 7", "r3", "z".
    static std::string Written(const Bound& bound);
    struct Group {
        bool exclusion = false;
        Bound first;
        std::optional<Bound> last;  // a span
    };
    std::string text_;
    std::vector<Group> groups_;
    int firstKept_ = 0;  // :even keeps from the second
    int step_ = 1;       // :odd and :even keep every other page
};

}  // namespace hostapp
