#pragma once
// Last among the includes of a test: Xlib defines macros (None, Bool) that
// clash with names in Qt and GoogleTest headers.
#include <X11/Xlib.h>

namespace testsupport {

// The answer to a selection request, saying "no text" until the caller
// names the property it wrote.
inline XEvent selectionReplyTo(const XSelectionRequestEvent& request) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    return reply;
}

}  // namespace testsupport
