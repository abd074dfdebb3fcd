#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace sorvane {

// A text file in the classic profile (INI) format, as the settings file has always been.
// Section and key names match without regard to case; lines the program does not own
// (other sections, other keys, comments, blank lines) are kept as they were, so a file
// that the user or another version edited loses nothing when a setting is written.
// Values are read from and written to memory; save() puts the whole file in place at
// once. The file's bytes are GB18030.
class ProfileFile
{
public:
    explicit ProfileFile(QString path);

    // Reads the file. A missing file is an empty profile (true); a file that exists but
    // cannot be read gives false, an empty profile and the reason in error.
    bool load(QString *error = nullptr);
    // Puts the whole file in place at once; on failure the file is as it was and error
    // holds the reason.
    bool save(QString *error = nullptr) const;

    QString readString(const QString &section, const QString &key, const QString &def) const;
    // Decimal, or hexadecimal after "0x" or "$", with an optional sign; anything else,
    // or a number that does not fit 32 bits, reads as the default.
    qint32 readInteger(const QString &section, const QString &key, qint32 def) const;

    // A value holding CR or LF is refused (false, nothing written): read back, its second
    // line would be a line of the file, free to set any other key.
    [[nodiscard]] bool writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, qint32 value);

    const QString &path() const { return m_path; }

    static std::optional<qint32> parseInteger(const QString &text);

private:
    struct Entry
    {
        qsizetype line = -1;
        QString value;
    };
    qsizetype findSection(const QString &section) const;
    Entry findKey(const QString &section, const QString &key) const;

    QString m_path;
    QStringList m_lines;
    bool m_crlf = true;
};

} // namespace sorvane
