/*
 * Scripted recording interaction and the process-wide current interaction, which starts as a
 * silent one.
 */
#include "core/common/Interaction.h"

namespace pelmar
{

void TRecordingInteraction::message(const QString &aCaption, const QString &aText, TMsgIcon aIcon)
{
    Messages.append({aCaption, aText, aIcon});
}

TAnswer TRecordingInteraction::question(const QString &aCaption, const QString &aText, TAnswer aDefault)
{
    Questions.append({aCaption, aText, TMsgIcon::Question});
    // Scripted answers are used from the front, one per question; once they run out, each question
    // gets its own default.
    return Answers.isEmpty() ? aDefault : Answers.takeFirst();
}

bool TRecordingInteraction::escapePressed()
{
    // -1 means never; with 3, Esc is reported from the third keepAlive on, and after that on every
    // call.
    return EscapeAfterKeepAlives >= 0 && KeepAliveCount >= EscapeAfterKeepAlives;
}

QStringList TRecordingInteraction::messageTexts() const
{
    QStringList out;
    for (const auto &m : Messages)
        out << m.Text;
    return out;
}

namespace
{
TSilentInteraction gSilent;
IInteraction *gCurrent = &gSilent;
} // namespace

IInteraction &Interaction()
{
    return *gCurrent;
}

void SetInteraction(IInteraction *aInteraction)
{
    // A null pointer restores the silent instance instead of leaving a null current interaction.
    gCurrent = aInteraction ? aInteraction : &gSilent;
}

} // namespace pelmar
