#import <Foundation/Foundation.h>
#import "NoteStore.h"

// Keeps the list of notes sorted: pinned first, then newest.
@interface NoteList : NSObject
@property (nonatomic, strong) NSMutableArray<Note *> *notes;
@property (nonatomic, copy) NSString *filter;
- (instancetype)initWithNotes:(NSArray<Note *> *)notes;
- (NSArray<Note *> *)visibleNotes;
@end

@implementation NoteList

- (instancetype)initWithNotes:(NSArray<Note *> *)notes
{
    self = [super init];
    if (self) {
        _notes = [notes mutableCopy];
        _filter = @"";
        [self sort];
    }
    return self;
}

- (void)sort
{
    [self.notes sortUsingComparator:^NSComparisonResult(Note *a, Note *b) {
        if (a.pinned != b.pinned) {
            return a.pinned ? NSOrderedAscending : NSOrderedDescending;
        }
        return [b.modifiedAt compare:a.modifiedAt];
    }];
}

/* Case- and diacritic-insensitive title filter */
- (NSArray<Note *> *)visibleNotes
{
    if (self.filter.length == 0) {
        return [self.notes copy];
    }
    NSPredicate *p = [NSPredicate predicateWithFormat:@"title CONTAINS[cd] %@", self.filter];
    return [self.notes filteredArrayUsingPredicate:p];
}

@end

int main(int argc, const char *argv[])
{
    @autoreleasepool {
        NoteList *list = [[NoteList alloc] initWithNotes:@[]];
        NSLog(@"%lu notes, ratio %.2f, mask 0x%X", (unsigned long)list.visibleNotes.count, 0.5, 0xFFu);
    }
    return 0;
}
