# The dev tree compiles its sources in batches (CMAKE_UNITY_BUILD): each batch parses the heavy headers once,
# which more than halves the build's CPU time. A source whose file-local names clash with a neighbour's in a
# batch is compiled alone.
set(zorvaneAloneSources
    src/chat/ChatViewControllerWelcome.cpp
    src/platform/foundation/FileManager.cpp
    src/platform/foundation/Locale.cpp
    src/platform/foundation/NumberFormatter.cpp
    src/platform/foundation/TimeZone.cpp
    src/platform/hub/HubWebSocket.cpp
    src/platform/media/AudioFileWriter.cpp
    src/platform/media/CameraAuthorization.cpp
    src/platform/media/CaptureSource.cpp
    src/platform/media/PhotoLibrary.cpp
    src/platform/media/PngCodec.cpp
    tests/chat/ChatViewControllerWelcomeTest.cpp
    tests/chat/HistoryPageMergeTest.cpp
    tests/chat/IncomingMessageRowsTest.cpp
    tests/chat/OutgoingMessageRowTest.cpp
    tests/composer/SelectedFilePreviewTest.cpp
    tests/host_constants/RawValuesTest.cpp
    tests/platform/foundation/FileManagerTest.cpp
    tests/platform/ui/PreviewControllerTest.cpp
    tests/platform/ui/ViewControllerTest.cpp
    tests/records/NewChatMessageTest.cpp
    tests/scenarios/ChatScreenMessageLifeTest.cpp
    tests/scenarios/ChatScreenStatusScenarioTest.cpp
    tests/toolkit/CustomCollectionViewFlowLayoutTest.cpp
    tests/toolkit/LeftAlignedCollectionViewFlowLayoutTest.cpp
    tests/toolkit/LeftAlignedFlowLayoutTest.cpp
    tests/toolkit/SFFlowLayoutTest.cpp)
list(TRANSFORM zorvaneAloneSources PREPEND ${PROJECT_SOURCE_DIR}/)
set(zorvaneUnityDirectories ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tools/chat-server
                            ${PROJECT_SOURCE_DIR}/examples/demo)
foreach(dir tests bench fuzz)
    if(EXISTS ${PROJECT_BINARY_DIR}/${dir})
        list(APPEND zorvaneUnityDirectories ${PROJECT_SOURCE_DIR}/${dir})
    endif()
endforeach()
set_source_files_properties(${zorvaneAloneSources} DIRECTORY ${zorvaneUnityDirectories}
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
