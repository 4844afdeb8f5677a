// SPDX-License-Identifier: MIT
pragma solidity ^0.8.20;

/// @title Notes anchored on chain by their content hash
contract NoteRegistry {
    struct Entry {
        address author;
        uint64 createdAt;
        bool pinned;
    }

    mapping(bytes32 => Entry) private entries;
    uint256 public count;
    address public immutable owner;

    event Anchored(bytes32 indexed hash, address indexed author);
    event Pinned(bytes32 indexed hash, bool pinned);

    error AlreadyAnchored(bytes32 hash);
    error NotAuthor();

    constructor() {
        owner = msg.sender;
    }

    modifier onlyAuthor(bytes32 hash) {
        if (entries[hash].author != msg.sender) revert NotAuthor();
        _;
    }

    /* Records the hash once; later calls fail. */
    function anchor(bytes32 hash) external returns (uint256) {
        if (entries[hash].author != address(0)) {
            revert AlreadyAnchored(hash);
        }
        entries[hash] = Entry({author: msg.sender, createdAt: uint64(block.timestamp), pinned: false});
        count += 1;
        emit Anchored(hash, msg.sender);
        return count;
    }

    function setPinned(bytes32 hash, bool pinned) external onlyAuthor(hash) {
        entries[hash].pinned = pinned;
        emit Pinned(hash, pinned);
    }

    function authorOf(bytes32 hash) external view returns (address) {
        return entries[hash].author;
    }

    function fee() public pure returns (uint256) {
        return 0.001 ether + 0x10 wei;
    }
}
