/*
 * Copies text through the form's clipboard adapter; when the clipboard refuses it, logs a warning
 * and shows a message box parented to the form window.
 */
#include "gui/shell/form_context.h"

#include "core/util/log_categories.h"
#include "gui/platform/clipboard.h"
#include "gui/platform/dialogs.h"

namespace sorvane {

void CopyTextToClipboard(FormContext &form, const QString &text)
{
    if (form.clipboard().setText(text))
        return;
    qCWarning(lcFiles) << "the clipboard did not take the text";
    form.dialogs().showMessage(form.formWindow(), QStringLiteral("复制失败."));
}

} // namespace sorvane
