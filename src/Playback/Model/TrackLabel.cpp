#include "Playback/Model/TrackLabel.hpp"

#include "Policy/AppPolicy.hpp"

#include <QChar>
#include <QList>
#include <QLocale>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

namespace orvan::TrackLabel {

namespace {

QString qt(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

// Marks belong to the letter before them, so a decomposed accent does not
// split a word in two.
bool isWordCharacter(char32_t character)
{
    return QChar::isLetterOrNumber(character) || QChar::isMark(character);
}

// A text cut into maximal runs of word characters and the single separator
// characters between them, in order, so that joining the pieces gives the
// text back unchanged.
struct Piece {
    QString text;
    bool isWord = false;
};

std::vector<Piece> pieces(const QString& text)
{
    std::vector<Piece> result;
    for (char32_t character : text.toUcs4()) {
        const bool word = isWordCharacter(character);
        const QString piece = QString::fromUcs4(&character, 1);
        if (word && !result.empty() && result.back().isWord) {
            result.back().text += piece;
        } else {
            result.push_back({ piece, word });
        }
    }
    return result;
}

// " w1 w2 … wn ": lower-cased words between single spaces, so that a
// substring search matches whole words in order only.
QString wordSequence(const QString& text)
{
    QString sequence = QStringLiteral(" ");
    for (const Piece& piece : pieces(text.toLower())) {
        if (piece.isWord) {
            sequence += piece.text + QLatin1Char(' ');
        }
    }
    return sequence;
}

QString expandVoiceOverLabels(const QString& title)
{
    const auto& labels = AppPolicy::Playback::voiceOverLabels();
    QString result;
    for (const Piece& piece : pieces(title)) {
        if (piece.isWord) {
            const auto label = labels.find(utf8(piece.text.toUpper()));
            if (label != labels.end()) {
                result += qt(label->second);
                continue;
            }
        }
        result += piece.text;
    }
    return result;
}

QString languageNameOfCode(const QString& code)
{
    const QLocale::Language language = QLocale::codeToLanguage(code.toLower());
    if (language == QLocale::AnyLanguage || language == QLocale::C) {
        return {};
    }
    return QLocale::languageToString(language);
}

// A locale identifier such as "pt_BR" or "en-US" reads "Portuguese (Brazil)".
QString languageNameOfLocaleIdentifier(const QString& identifier)
{
    const QStringList parts = identifier.split(QRegularExpression(QStringLiteral("[-_]")));
    if (parts.size() != 2) {
        return {};
    }
    const QString language = languageNameOfCode(parts[0]);
    const QLocale::Territory territory = QLocale::codeToTerritory(parts[1].toUpper());
    if (language.isEmpty() || territory == QLocale::AnyTerritory) {
        return {};
    }
    return language + QStringLiteral(" (") + QLocale::territoryToString(territory) + QLatin1Char(')');
}

QString nameOf(const std::optional<std::string>& code)
{
    if (!code) {
        return {};
    }
    const QString trimmed = qt(*code).trimmed();
    if (trimmed.isEmpty() || trimmed.toLower() == QStringLiteral("und")) {
        return {};
    }
    if (QString name = languageNameOfLocaleIdentifier(trimmed); !name.isEmpty()) {
        return name;
    }
    if (QString name = languageNameOfCode(trimmed); !name.isEmpty()) {
        return name;
    }
    return trimmed;
}

} // namespace

std::string languageName(const std::optional<std::string>& code)
{
    return utf8(nameOf(code));
}

std::string make(std::string_view title, const std::optional<std::string>& language,
    std::string_view fallback, Flags flags)
{
    QStringList details;
    if (QString name = nameOf(language); !name.isEmpty()) {
        details << name;
    }
    if (flags.isForced) {
        details << QStringLiteral("Forced");
    }
    if (flags.isHearingImpaired) {
        details << QStringLiteral("(SDH)");
    }
    const QString detailsText = details.join(QLatin1Char(' '));

    QString shownTitle = qt(title);
    if (!flags.isFilename) {
        // A title that only repeats the details ("English (Forced)") adds nothing.
        if (!detailsText.isEmpty() && wordSequence(shownTitle).contains(wordSequence(detailsText))) {
            return utf8(detailsText);
        }
        shownTitle = expandVoiceOverLabels(shownTitle);
    }

    QStringList parts;
    if (!detailsText.isEmpty()) {
        parts << detailsText;
    }
    if (QString trimmed = shownTitle.trimmed(); !trimmed.isEmpty()) {
        parts << trimmed;
    }
    if (parts.isEmpty()) {
        return std::string(fallback);
    }
    return utf8(parts.join(QStringLiteral(": ")));
}

} // namespace orvan::TrackLabel
