# Read by ctest after the discovered tests: the suites and programs (and the long crash test) that take several
# times longer than the rest, with their rough seconds under the sanitizers, so that a parallel run starts them
# first instead of finishing on one of them alone. (The other crash tests and the reliability, fuzz, demo and
# host-program tests carry their cost where they are added.) A name that no longer exists, or that this tree does
# not build, is passed over; a run with `ctest` keeps its own measured times beside these.
set_tests_properties(ChatScreenAttachmentsCases PROPERTIES COST 90)
set_tests_properties(Messages/ChatScreenMessageLifeTest ChatScreenFailingServerTest ChatScreenAttachmentsOnAFullDisk
                     PROPERTIES COST 35)
set_tests_properties(
    Refusals/ChatScreenRefusingHubTest zorvane_store_tests zorvane_chat_tests HostileClientTest
    ChatScreenHubLimitTest ChatPicturesTest
    PROPERTIES COST 25)
set_tests_properties(
    ChatScreenNoTextAtFaultTest Events/TopicChoiceScenarioTest Disks/ChatScreenFullDiskReopeningTest
    ChatScreenSmallHubLimitTest ChatScreenIdentityOnAFullDiskTest ChatScreenLargeCatchUpTest
    PROPERTIES COST 18)
set_tests_properties(
    ChatScreenFullDiskTest Stamps/ResolutionStampScenarioTest ChatScreenUploadsTest
    PROPERTIES COST 12)
# A full spell of 70 real seconds, past the longest back-off of the store's retries.
set_tests_properties(
    HeldCrashTest.TextsHeldThroughALongFullSpellAreKeptByAKillThreeSecondsAfterTheRoomAndSentOnce
    PROPERTIES COST 90)
