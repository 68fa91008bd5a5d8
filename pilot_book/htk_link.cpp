// Links, comments and text search on a laid-out page.
//
// The active link steps through the link table; a window position finds
// the link whose text lies under it. A comment matches a search text when,
// without its outer spaces, it begins with that text in any case. The text
// search runs over the text elements in page order, a match running on
// from one element into the next; each element it covers gets a highlight
// run for drawing. The search position keeps where the next forward search
// resumes (after the first character of the last match) and where the next
// backward one does (before it).
#include "pilot_book/htk_page.h"

#include "chart_sdk/utilities/ut_string.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Answers questions about a page that has already been laid out: which link is active or under a
// point, where a matching comment stands, and where a text occurs. The functions read the tables
// that htk_loadPage fills and keep their place between calls in the page's current_info, so each
// step depends on the one before. The active link and the highlight runs left there are what
// htk_drawTextOnGc shows in link mode 1. Positions handed back are page coordinates, not window
// ones.
PIXELPOS linkPos(const HTML_PAGE_INFO* page, const HYPER_LINK& l)
{
    const HTML_DISPLAY_INFO& di = page->displayinfo;
    // A link followed by no stored element has an index equal to the element count, and it gets
    // the page's origin as its place.
    if (l.display_element_index < 0 || l.display_element_index >= di.num_display_elements) {
        return PIXELPOS{0, 0};
    }
    const DISPLAY_ELEMENT& de = di.display_elements[l.display_element_index];
    // The place is the top of the link's first element, three pixels to its left.
    return PIXELPOS{de.origin.px - 3, de.origin.py - de.dimension.ph};
}

void copyTarget(const HYPER_LINK& l, UCHAR* out)
{
    // The target is held as pointer and length, so the terminator is added here. Longer targets
    // are cut, and out must have room for HTK_LINK_TEXT bytes.
    const int n = l.link != nullptr ? std::clamp(l.len, 0, HTK_LINK_TEXT - 1) : 0;
    if (n > 0) {
        std::memcpy(out, l.link, static_cast<size_t>(n));
    }
    out[n] = '\0';
}

bool commentMatches(const HTK_COMMENT& c, const char* text)
{
    if (c.comment == nullptr) {
        return false;
    }
    // Trimming only moves the two bounds and leaves the page's text as it is. For "  Chapter 1 "
    // they end at 2 and 11, so the search text "chap" is compared with "Chapter 1".
    int first = 0, last = c.len;
    while (first < last && c.comment[first] == ' ') {
        ++first;
    }
    while (last > first && c.comment[last - 1] == ' ') {
        --last;
    }
    const int n = ut_strlen(text);
    return last - first >= n && ut_strnicmp(c.comment + first, text, n) == 0;
}

bool isText(const DISPLAY_ELEMENT& de)
{
    // This test has to precede textOf, since an image element keeps a record pointer in the same
    // field.
    return !ht_isImageElement(de.dformat) && de.limits.text != nullptr && de.limits.len > 0;
}

const char* textOf(const DISPLAY_ELEMENT& de) { return static_cast<const char*>(de.limits.text); }

// Tries a match of text starting at character c of element e; on a match
// fills the runs and returns their number, else 0.
int matchAt(const HTML_DISPLAY_INFO& di, int e, int c, const char* text, int textLen, HIGHLIGHT_DETAIL* runs)
{
    // k counts the characters matched so far and carries over from element to element, while c
    // restarts at 0 in each new one. If "ab" ends element 3 at character 7 and "cd" begins element
    // 4, then "abcd" gives the runs {3, 7, 2} and {4, 0, 2}. Unlike the comment match, case counts
    // here.
    int nruns = 0;
    int k = 0;
    const int n = di.num_display_elements;
    while (k < textLen) {
        // On to the next text element; images are passed over.
        while (e < n && (!isText(di.display_elements[e]) || c >= di.display_elements[e].limits.len)) {
            ++e;
            c = 0;
        }
        if (e >= n) {
            return 0;
        }
        const DISPLAY_ELEMENT& de = di.display_elements[e];
        const char* s = textOf(de);
        const int start = c;
        while (k < textLen && c < de.limits.len && s[c] == text[k]) {
            ++c;
            ++k;
        }
        // With text and element both unfinished, the inner loop can only have stopped on a
        // difference. Otherwise the element was used up or the text is complete, and the part
        // covered becomes a run of at least one character.
        if (k < textLen && c < de.limits.len) {
            return 0; // a mismatch inside the element
        }
        if (nruns >= HTK_MAX_HIGHLIGHTS) {
            return 0; // longer than the highlight runs can show
        }
        runs[nruns++] = HIGHLIGHT_DETAIL{e, start, c - start};
    }
    return nruns;
}

} // namespace

ERRORCODE htk_activateHyperLink(HTML_PAGE_INFO* page, int mode, HYPER_LINK_INFO* info)
{
    if (page == nullptr || info == nullptr) {
        return HTK_NULL_ARGUMENT;
    }
    if (mode < HTML_START || mode > HTML_END) {
        return HTK_BAD_ARGUMENT;
    }
    const int n = page->displayinfo.num_hyper_links;
    int& active = page->current_info.active_hlink_index;
    // With no links the call succeeds, but info is left untouched.
    if (n <= 0) {
        active = -1;
        return HTK_OK;
    }
    switch (mode) {
    case HTML_START:
        active = 0;
        break;
    case HTML_UP:
        if (active <= 0) {
            return HTK_NO_PREV_LINK;
        }
        // The minimum brings an index beyond the table back into it: 9 with 4 links becomes 3, the
        // last one.
        active = std::min(active, n) - 1;
        break;
    case HTML_DOWN:
        // At either end the active link stays where it was. An index of -1, meaning none, passes
        // this test and then goes to link 0.
        if (active >= n - 1) {
            return HTK_NO_NEXT_LINK;
        }
        active = active < 0 ? 0 : active + 1;
        break;
    default:
        active = n - 1;
        break;
    }
    const HYPER_LINK& l = page->displayinfo.hyper_links[active];
    copyTarget(l, info->hyper_link);
    info->pos = linkPos(page, l);
    return HTK_OK;
}

ERRORCODE htk_deactivateHyperLink(HTML_PAGE_INFO* page)
{
    if (page == nullptr) {
        return HTK_NULL_ARGUMENT;
    }
    page->current_info.active_hlink_index = -1;
    return HTK_OK;
}

ERRORCODE htk_getHyperLinkAtPos(const HTML_PAGE_INFO* page, const PIXELPOS* pos, HYPER_LINK_INFO* out)
{
    if (page == nullptr || pos == nullptr || out == nullptr) {
        return HTK_NULL_ARGUMENT;
    }
    if (pos->px < 0 || pos->py < 0) {
        return HTK_BAD_ARGUMENT;
    }
    const HTML_DISPLAY_INFO& di = page->displayinfo;
    const PAGE_DETAILS& pd = di.page_details;
    const SINT px = pd.display_origin.px + pos->px;
    // This reverses the drawing formula, as pos counts up from the window's bottom: with the top
    // at 100 and a height of 200, a pos of 50 is page row 250.
    const SINT py = pd.display_origin.py + pd.winDim.ph - pos->py;
    for (int i = 0; i < std::min(di.num_hyper_links, HTK_MAX_LINKS); ++i) {
        const HYPER_LINK& l = di.hyper_links[i];
        for (int j = l.display_element_index; j < l.display_element_index + l.no_diselem; ++j) {
            if (j < 0 || j >= di.num_display_elements) {
                break;
            }
            const DISPLAY_ELEMENT& de = di.display_elements[j];
            // All four edges belong to the element. Where elements touch, the link earlier in the
            // table wins, and the place returned is that of its first element, whichever one was
            // hit.
            if (de.origin.px <= px && px <= de.origin.px + de.dimension.pw && de.origin.py - de.dimension.ph <= py &&
                py <= de.origin.py) {
                copyTarget(l, out->hyper_link);
                out->pos = linkPos(page, l);
                return HTK_OK;
            }
        }
    }
    return HTK_NO_LINK_AT_POS;
}

ERRORCODE htk_getCommentPos(HTML_PAGE_INFO* page, int mode, const char* text, PIXELPOS* pos)
{
    if (page == nullptr || text == nullptr || pos == nullptr) {
        return HTK_NULL_ARGUMENT;
    }
    if (mode < 0 || mode > 2) {
        return HTK_BAD_ARGUMENT;
    }
    *pos = PIXELPOS{0, 0};
    const HTML_DISPLAY_INFO& di = page->displayinfo;
    const int n = std::min(di.num_comments, HTK_MAX_COMMENTS);
    int& active = page->current_info.active_comment_index;
    // The comment's line: its first display element.
    auto place = [&](int c, bool top) {
        // A comment whose line has no stored element still becomes the active one, with pos left
        // at {0, 0}.
        const int e = di.comments[c].display_element_index;
        if (e >= 0 && e < di.num_display_elements) {
            const DISPLAY_ELEMENT& de = di.display_elements[e];
            *pos = PIXELPOS{de.origin.px, top ? de.origin.py - de.dimension.ph : de.origin.py};
        }
        active = c;
    };
    // Mode 0 looks from the first comment, mode 1 backwards and mode 2 forwards from the active
    // one. Forward finds give the top of the line, backward ones its bottom row.
    if (mode == 0) {
        active = 0;
        for (int c = 0; c < n; ++c) {
            if (commentMatches(di.comments[c], text)) {
                place(c, true);
                return HTK_OK;
            }
        }
        return HTK_NO_COMMENT;
    }
    if (n == 0) {
        return HTK_NO_COMMENT;
    }
    if (mode == 1) {
        if (active <= 0) {
            return HTK_NO_PREV_COMMENT;
        }
        // The index moves before the scan, so the comment found last is not found again.
        active = std::min(active, n) - 1;
        for (int c = active; c >= 0; --c) {
            if (commentMatches(di.comments[c], text)) {
                place(c, false);
                return HTK_OK;
            }
        }
        return HTK_NO_COMMENT;
    }
    if (active == n - 1) {
        return HTK_NO_NEXT_COMMENT;
    }
    if (active > n - 1) {
        return HTK_BAD_ARGUMENT;
    }
    ++active;
    for (int c = active; c < n; ++c) {
        if (commentMatches(di.comments[c], text)) {
            place(c, true);
            return HTK_OK;
        }
    }
    return HTK_NO_COMMENT;
}

ERRORCODE htk_searchString(HTML_PAGE_INFO* page, int mode, const char* text, PIXELPOS* pos)
{
    if (page == nullptr || text == nullptr || pos == nullptr) {
        return HTK_NULL_ARGUMENT;
    }
    if (mode < 0 || mode > 2) {
        return HTK_BAD_ARGUMENT;
    }
    // Old runs are cleared even when the new search fails, so no stale highlight is drawn.
    htk_initHighlightSearchDetails(page);
    if (mode == 0) {
        htk_initCurrentSearchPosDetail(page);
    }
    const HTML_DISPLAY_INFO& di = page->displayinfo;
    CURRENT_WORKING_INFO& cur = page->current_info;
    const int n = std::min(di.num_display_elements, HTK_MAX_DISPLAY_ELEMENTS);
    const int textLen = ut_strlen(text);
    if (textLen == 0) {
        return HTK_NOT_FOUND;
    }
    HIGHLIGHT_DETAIL runs[HTK_MAX_HIGHLIGHTS];
    auto found = [&](int e, int c, int nruns) {
        std::copy(runs, runs + nruns, cur.hdetail);
        cur.num_fill = nruns;
        cur.cur_pos.down_index = e;
        // Moving on by one character lets matches overlap: "aa" in "aaa" is found at 0 and then at
        // 1. A failed search does not reach this code and leaves the position as it was.
        cur.cur_pos.down_pos = c + 1;
        cur.cur_pos.up_index = e;
        cur.cur_pos.up_pos = c - 1;
        // pos is the top left of the last element covered, not the column of the match.
        const DISPLAY_ELEMENT& last = di.display_elements[runs[nruns - 1].index];
        SINT cw = 0, ch = 0;
        htk_getFontWidth(last.dformat, &cw, &ch);
        *pos = PIXELPOS{last.origin.px, last.origin.py - ch};
        return HTK_OK;
    };
    if (mode != 1) {
        int e = std::max(cur.cur_pos.down_index, 0);
        int c = std::max(cur.cur_pos.down_pos, 0);
        // The resume offset holds for the first element only; later ones are searched from 0.
        for (; e < n; ++e, c = 0) {
            const DISPLAY_ELEMENT& de = di.display_elements[e];
            if (!isText(de)) {
                continue;
            }
            for (; c < de.limits.len; ++c) {
                const int nruns = matchAt(di, e, c, text, textLen, runs);
                if (nruns > 0) {
                    return found(e, c, nruns);
                }
            }
        }
        return HTK_NOT_FOUND;
    }
    int e = std::min(cur.cur_pos.up_index, n - 1);
    // The stored offset is valid only in its own element. If the index had to be lowered, INT_MAX
    // makes the inner loop start at that element's last character.
    int c = e == cur.cur_pos.up_index ? cur.cur_pos.up_pos : INT_MAX;
    for (; e >= 0; --e, c = INT_MAX) {
        const DISPLAY_ELEMENT& de = di.display_elements[e];
        if (!isText(de)) {
            continue;
        }
        // An offset of -1, left by a match at character 0, skips the inner loop, and the search
        // goes on in the element before.
        for (c = std::min(c, de.limits.len - 1); c >= 0; --c) {
            const int nruns = matchAt(di, e, c, text, textLen, runs);
            if (nruns > 0) {
                return found(e, c, nruns);
            }
        }
    }
    return HTK_NOT_FOUND;
}
