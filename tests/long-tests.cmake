# Read by ctest after the discovered tests: the tests that take several times longer than the rest, with their
# rough seconds, so that a parallel run starts them first instead of finishing on one of them alone. (The crash,
# reliability, fuzz, demo and host-program tests carry their cost where they are added.) A name that no longer
# exists is passed over; a run with `ctest` keeps its own measured times beside these.
set_tests_properties(
    ChatScreenAttachmentsCases.EachAttachmentIsDeliveredOnceWhateverInterruptsItsUpload
    PROPERTIES COST 60)
set_tests_properties(
    ChatScreenLargeCatchUpTest.ACatchUpTheFullDiskKeptOutIsStoredWholeByTheNextJoin
    PROPERTIES COST 30)
set_tests_properties(
    ChatScreenAttachmentsCases.AnAttachmentSentAsItsScreenClosesIsStoredFailedAndResentOnce
    ChatScreenAttachmentsCases.TheCustomersOwnVoiceMessagePlaysFromItsRecordingUntilTheServerHasIt
    ChatScreenAttachmentsOnAFullDisk.AnUploadsOutcomeTheStoreCannotKeepAfterItsScreenWentIsSentOnceWithoutASecondUpload
    ChatScreenAttachmentsOnAFullDisk.AHeldFileMessageThatFailedIsResentWithoutUploadingItsFileAgain
    StoreTest.TwoThreadsWritingAtOnceLoseNothing
    StoreTest.TheSameMessageStoredFromTwoThreadsAtOnceIsOneRow
    StoreTest.AWriterKilledMidWriteLeavesEveryCommittedRow
    MessageCellsTest.AReusedCellShowsNothingOfItsPreviousRow
    ChatScreenTokenExpiryTest.AfterANewTokenTheScreenRejoinsCatchesUpAndHearsTheAgent
    Refusals/ChatScreenRefusingHubTest.ForThreeMinutesItIsAskedAtASlowingPaceAndTheScreenComesBackOnceItAccepts/Opens
    Refusals/ChatScreenRefusingHubTest.ForThreeMinutesItIsAskedAtASlowingPaceAndTheScreenComesBackOnceItAccepts/Tokens
    ChatVoiceSendingTest.AFailedVoiceMessageCanBeSentAgainWithItsDuration
    PROPERTIES COST 10)
# Megabytes of texts through the drawn screen, against the server's limit on one hub message.
set_tests_properties(
    ChatScreenHubLimitTest.TextsTheServerTakesOneByOneButNotTogetherAreEachDeliveredOnceInOrder
    ChatScreenHubLimitTest.ADropWithoutTheServersCloseRightAfterASendFailsNothing
    ChatScreenSmallHubLimitTest.ATextOverTheLimitAmongQueuedOnesFailsAloneAndTheRestAreDeliveredInOrder
    PROPERTIES COST 20)
# A full spell of 70 real seconds, past the longest back-off of the store's retries.
set_tests_properties(
    HeldCrashTest.TextsHeldThroughALongFullSpellAreKeptByAKillThreeSecondsAfterTheRoomAndSentOnce
    PROPERTIES COST 90)
