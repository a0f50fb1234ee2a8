#pragma once

#include <QString>

// Names a print job or a saved PDF after what a coach typed (a playbook, a call sheet): "/", "\"
// and control characters become "_", so the name can neither leave the chosen folder nor break a
// print queue, and the name before ".pdf" is cut to kSafeFileNameMaxLength characters (never
// between the halves of a surrogate pair). A name that ends up empty becomes `fallback`.
namespace safe_file_name {

inline constexpr qsizetype kSafeFileNameMaxLength = 120;

// The safe name without an extension.
QString safeFileStem(const QString& name, const QString& fallback = QStringLiteral("document"));

// The safe stem followed by ".pdf".
QString safePdfFileName(const QString& name, const QString& fallback = QStringLiteral("document"));

} // namespace safe_file_name
