#pragma once
// The kinds of message box that showMessage and showMessageButtons show, and
// that every message function handed to a processing module takes. A header
// of its own, so that the modules name the kinds without pulling in the
// widgets. The numbers are what the message functions receive (the console
// printers print them, the tests' fakes record them), so each stays as it is.

enum MessageKind : int {
    MessageError = 0, // "Error", Ok
    MessageInformation = 1, // "Message", Ok
    MessageQuestion = 2, // "Question", Yes/No
    MessageWarningYesNo = 3, // "Warning", Yes/No
    MessageInformationAlt = 4, // the same box as MessageInformation
    MessageQuestionAlt = 5, // the same box as MessageQuestion
    MessagePlain = 6, // "Message" without the version, Ok, no default button
    MessageWarningOk = 7, // "Warning", Ok
    MessageRetryIgnoreAbort = 8, // "Warning", Retry/Ignore/Abort
    MessageUpdateSaveAsIgnoreCancel = 9, // "Question", Update/Save As/Ignore/Cancel
    MessageWarningOkAbort = 10, // "Warning", Ok/Abort, Abort the default
    MessageErrorInformationIcon = 11, // "Error" with the information icon, Ok; so is any kind above 14
    // "Question", Yes/No, No the default and the escape: a question about a
    // result the program itself doubts, so that Return never takes it.
    MessageDoubtQuestion = 12,
    // "Warning", Yes/No, No the default and the escape: a question before
    // the user's work is replaced or removed (a report of another model, a
    // recovery copy), so that Return never takes it.
    MessageReplaceQuestion = 13,
    // "Question", Apply/Discard/Cancel, Apply the default: a window closing
    // with what the user typed into it not applied. Answers 1 for Apply, 0
    // for Discard and messageCancelled for Cancel, Esc or the window frame.
    MessageApplyDiscardCancel = 14,
};
