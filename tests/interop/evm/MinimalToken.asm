; A minimal ERC-20 for the local node: balanceOf(address) and transfer(address,uint256).
; Balances live in storage under the owner's address as the key; a transfer above the
; sender's balance reverts; a transfer logs Transfer(from, to, value) and returns true.
; Runtime bytecode in MinimalToken.hex; offset, bytes, instruction:
0000  6000                                                                   PUSH1 00
0002  35                                                                     CALLDATALOAD
0003  60e0                                                                   PUSH1 e0
0005  1c                                                                     SHR
0006  80                                                                     DUP1
0007  6370a08231                                                             PUSH4 70a08231
000c  14                                                                     EQ
000d  601f                                                                   PUSH1 balanceOf
000f  57                                                                     JUMPI
0010  80                                                                     DUP1
0011  63a9059cbb                                                             PUSH4 a9059cbb
0016  14                                                                     EQ
0017  602c                                                                   PUSH1 transfer
0019  57                                                                     JUMPI
001a  5b                                                                     JUMPDEST  ; fail
001b  6000                                                                   PUSH1 00
001d  80                                                                     DUP1
001e  fd                                                                     REVERT
001f  5b                                                                     JUMPDEST  ; balanceOf
0020  6004                                                                   PUSH1 04
0022  35                                                                     CALLDATALOAD
0023  54                                                                     SLOAD
0024  6000                                                                   PUSH1 00
0026  52                                                                     MSTORE
0027  6020                                                                   PUSH1 20
0029  6000                                                                   PUSH1 00
002b  f3                                                                     RETURN
002c  5b                                                                     JUMPDEST  ; transfer
002d  33                                                                     CALLER
002e  54                                                                     SLOAD
002f  6024                                                                   PUSH1 24
0031  35                                                                     CALLDATALOAD
0032  81                                                                     DUP2
0033  81                                                                     DUP2
0034  11                                                                     GT
0035  601a                                                                   PUSH1 fail
0037  57                                                                     JUMPI
0038  80                                                                     DUP1
0039  82                                                                     DUP3
003a  03                                                                     SUB
003b  33                                                                     CALLER
003c  55                                                                     SSTORE
003d  6004                                                                   PUSH1 04
003f  35                                                                     CALLDATALOAD
0040  80                                                                     DUP1
0041  54                                                                     SLOAD
0042  82                                                                     DUP3
0043  01                                                                     ADD
0044  90                                                                     SWAP1
0045  55                                                                     SSTORE
0046  80                                                                     DUP1
0047  6000                                                                   PUSH1 00
0049  52                                                                     MSTORE
004a  6004                                                                   PUSH1 04
004c  35                                                                     CALLDATALOAD
004d  33                                                                     CALLER
004e  7fddf252ad1be2c89b69c2b068fc378daa952ba7f163c4a11628f55a4df523b3ef     PUSH32 ddf252ad1be2c89b69c2b068fc378daa952ba7f163c4a11628f55a4df523b3ef
006f  6020                                                                   PUSH1 20
0071  6000                                                                   PUSH1 00
0073  a3                                                                     LOG3
0074  6001                                                                   PUSH1 01
0076  6000                                                                   PUSH1 00
0078  52                                                                     MSTORE
0079  6020                                                                   PUSH1 20
007b  6000                                                                   PUSH1 00
007d  f3                                                                     RETURN
